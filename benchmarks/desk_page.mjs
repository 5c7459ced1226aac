// Keeps the bench's desk page open in Debian's chromium for a while, as an
// operator would leave it: benchmarks/idle_cpu.sh BENCH SECONDS page.
//   node benchmarks/desk_page.mjs URL SECONDS
// Prints "page open" once the page shows the screen.
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'sim', 'web', 'package.json'));
const { chromium } = require('playwright-core');

const [url, seconds] = process.argv.slice(2);
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'],
});
const page = await browser.newPage({ viewport: { width: 1800, height: 1000 } });
await page.goto(url);
await page.waitForFunction(() => window.desk && window.desk.shown > 0, null, { timeout: 60000 });
console.log('page open');
await new Promise((resolve) => setTimeout(resolve, Number(seconds) * 1000));
await browser.close();
