// The desk page in a real browser: Debian's chromium, driven by
// playwright-core from sim/web's lock file, against a running bench. Each
// step leaves a screenshot in $HFAMP_ARTIFACTS.
//   HFAMP_BENCH_BIN=... HFAMP_ARTIFACTS=... CHROMIUM=/usr/bin/chromium node --test desk_test.mjs
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.join(here, '..', '..', 'sim', 'web');
const require = createRequire(path.join(web, 'package.json'));
let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch (e) {
  throw new Error('playwright-core is missing: run `npm ci` in sim/web (scripts/test.sh does)');
}

const benchBin = process.env.HFAMP_BENCH_BIN;
const artifacts = process.env.HFAMP_ARTIFACTS || path.join(os.tmpdir(), 'hfamp-desk-artifacts');
const browserPath = process.env.CHROMIUM || '/usr/bin/chromium';
const WAIT = { timeout: 60000, polling: 100 };

let bench, root, log = '', browser, page, base;

async function shot(name) {
  await page.screenshot({ path: path.join(artifacts, name + '.png'), fullPage: true });
}
const benchLog = () => log.split('\n').slice(-30).join('\n');

// Runs in the page: the shown screen picture as RGBA.
function screenData() {
  const c = document.getElementById('screen');
  return c.getContext('2d').getImageData(0, 0, 800, 480).data;
}

before(async () => {
  assert.ok(benchBin, 'HFAMP_BENCH_BIN names the bench program');
  fs.mkdirSync(artifacts, { recursive: true });
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'hfamp-desk-'));
  bench = spawn(benchBin, ['--root', path.join(root, 'root'), '--http', '0', '--speed', '1'],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  bench.stderr.setEncoding('utf8');
  const port = await new Promise((resolve, reject) => {
    bench.stderr.on('data', (text) => {
      log += text;
      const m = log.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve(Number(m[1]));
    });
    bench.on('exit', (code) => reject(new Error('the bench ended (' + code + '):\n' + benchLog())));
  });
  base = 'http://127.0.0.1:' + port;
  browser = await chromium.launch({ executablePath: browserPath, args: ['--no-sandbox'] });
  page = await browser.newPage({ viewport: { width: 1800, height: 1000 } });
});

after(async () => {
  if (browser) await browser.close();
  if (bench && bench.exitCode === null) {
    const ended = new Promise((resolve) => bench.on('exit', resolve));
    bench.kill('SIGTERM');
    await ended;
  }
  if (root) fs.rmSync(root, { recursive: true, force: true });
});

test('the plotting library built into the bench is the locked one', () => {
  for (const [vendored, locked] of [['uPlot.iife.min.js', 'dist/uPlot.iife.min.js'],
    ['uPlot.min.css', 'dist/uPlot.min.css'], ['LICENSE', 'LICENSE']]) {
    assert.ok(fs.readFileSync(path.join(web, 'vendor', 'uplot', vendored))
      .equals(fs.readFileSync(require.resolve('uplot/' + locked))),
    vendored + ' differs from the locked uplot package: copy it again from node_modules');
  }
});

test('the page shows the start picture, then the main screen', async () => {
  await page.goto(base + '/');
  // The start picture as the bench placed it, compared above the countdown.
  const start = 'data:image/png;base64,' +
    fs.readFileSync(path.join(root, 'root', 'pictures', 'start.png')).toString('base64');
  await page.evaluate(async (url) => {
    const img = new Image();
    img.src = url;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = 800;
    c.height = 480;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    window.startPicture = g.getImageData(0, 0, 800, 360).data;
  }, start);
  await page.waitForFunction((screenData) => {
    const shown = eval('(' + screenData + ')')();
    const want = window.startPicture;
    let same = 0;
    for (let i = 0; i < want.length; i += 4)
      if (want[i] === shown[i] && want[i + 1] === shown[i + 1] && want[i + 2] === shown[i + 2]) ++same;
    return same > 0.98 * (want.length / 4);
  }, screenData.toString(), WAIT).catch((e) => assert.fail('no start picture: ' + e + '\n' + benchLog()));
  await shot('1-start-picture');
  // The main screen: its button bar, dark buttons with grey separators.
  await page.waitForFunction((screenData) => {
    const d = eval('(' + screenData + ')')();
    const grey = (x, y, v) => { const i = (y * 800 + x) * 4; return d[i] === v && d[i + 1] === v && d[i + 2] === v; };
    return grey(100, 425, 40) && grey(130, 450, 120) && grey(263, 450, 120) && grey(799, 450, 120);
  }, screenData.toString(), WAIT);
  await page.waitForFunction(() => window.desk.state && window.desk.state.screen === 0, null, WAIT);
  await shot('2-main-screen');
});

test('a click on button 4 opens the tuner menu', async () => {
  // The buttons act once the start-up countdown is over.
  await page.waitForFunction(() => window.desk.state && window.desk.state.starting === false, null, WAIT);
  await page.click('#button4');
  await page.waitForFunction(() => window.desk.state.screen === 3, null, WAIT);
  await page.waitForFunction(() => window.desk.shown >= window.desk.state.picture, null, WAIT);
  await shot('3-tuner-menu');
  // BACK (button 1) to the main screen for the next steps.
  await fetch(base + '/api/buttons/1', { method: 'POST', body: '{"hold_ms":100}' });
  await page.waitForFunction(() => window.desk.state.screen === 0, null, WAIT);
});

test('a click on button 5 opens the settings list, and button 1 goes back', async () => {
  // Pixels of exactly one colour in the three rows of the list, left of
  // the meters' middle: the entry above, the selected one, the one below.
  const rows = (screenData) => {
    const d = eval('(' + screenData + ')')();
    const count = (y0, y1, [r, g, b]) => {
      let n = 0;
      for (let y = y0; y < y1; ++y)
        for (let x = 15; x < 345; ++x) {
          const i = (y * 800 + x) * 4;
          if (d[i] === r && d[i + 1] === g && d[i + 2] === b) ++n;
        }
      return n;
    };
    const orange = [250, 150, 0], white = [250, 250, 250];
    return { above: count(128, 156, orange), selected: count(178, 206, white), below: count(228, 256, orange) };
  };
  const before = await page.evaluate(rows, screenData.toString());
  await page.click('#button5');
  await page.waitForFunction(() => window.desk.state.screen === 1, null, WAIT);
  // The entries' numbers and sections: the neighbours orange, the selected
  // one white.
  await page.waitForFunction(([rows, screenData, before]) => {
    const now = eval('(' + rows + ')')(screenData);
    return now.above > before.above + 100 && now.selected > before.selected + 100 &&
      now.below > before.below + 100;
  }, [rows.toString(), screenData.toString(), before], WAIT)
    .catch((e) => assert.fail('no settings list on the screen: ' + e + '\n' + benchLog()));
  await shot('4-settings-list');
  await page.click('#button1');
  await page.waitForFunction(() => window.desk.state.screen === 0, null, WAIT);
  await page.waitForFunction(([rows, screenData, before]) =>
    eval('(' + rows + ')')(screenData).selected === before.selected,
  [rows.toString(), screenData.toString(), before], WAIT);
});

test('keying the transceiver moves the forward meter and the power plot', async () => {
  const meter = (screenData) => {
    // A checksum of the forward meter's face.
    const d = eval('(' + screenData + ')')();
    let sum = 0;
    for (let y = 80; y < 280; ++y)
      for (let x = 30; x < 340; ++x) sum = (sum * 31 + d[(y * 800 + x) * 4]) % 1000000007;
    return sum;
  };
  const idle = await page.evaluate(meter, screenData.toString());
  await page.click('#key');
  await page.waitForFunction(() => window.desk.state.transmitting && window.desk.state.fwd_w > 1, null, WAIT);
  await page.waitForFunction(([idle, meter, screenData]) => eval('(' + meter + ')')(screenData) !== idle,
    [idle, meter.toString(), screenData.toString()], WAIT);
  await page.waitForFunction(() => Math.max(...window.desk.plots.power.data[1].filter((v) => v !== null)) > 1,
    null, WAIT);
  await shot('5-keyed');
  await page.click('#key');
  await page.waitForFunction(() => !window.desk.state.transmitting, null, WAIT);
});

test('an injected alarm shows on the screen and in the error list', async () => {
  await page.check('#alarmBits input[value="4"]');  // forward power
  await page.click('#alarm');
  await page.waitForSelector('#errors li[data-code]', WAIT);
  // The error boxes along the bottom of the screen, red or orange.
  await page.waitForFunction((screenData) => {
    const d = eval('(' + screenData + ')')();
    let lit = 0;
    for (let y = 372; y < 414; ++y)
      for (let x = 0; x < 800; ++x) {
        const i = (y * 800 + x) * 4;
        if (d[i] >= 250 && (d[i + 1] === 30 || d[i + 1] === 150) && d[i + 2] === 0) ++lit;
      }
    return lit > 1000;
  }, screenData.toString(), WAIT);
  await shot('6-alarm');
  const listed = await page.$$eval('#errors li[data-code]', (items) => items.map((li) => li.textContent));
  assert.ok(listed.length > 0, 'the error list names the error');
});
