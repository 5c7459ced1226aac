// hfamp-remote's page in a real browser: Debian's chromium, driven by
// playwright-core from sim/web's lock file, against a running bench and a
// running hfamp-remote logged in to it. Each step leaves a screenshot in
// $HFAMP_ARTIFACTS.
//   HFAMP_BENCH_BIN=... HFAMP_REMOTE_BIN=... HFAMP_ARTIFACTS=... CHROMIUM=/usr/bin/chromium \
//     node --test remote_test.mjs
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
const remoteBin = process.env.HFAMP_REMOTE_BIN;
const artifacts = process.env.HFAMP_ARTIFACTS || path.join(os.tmpdir(), 'hfamp-remote-artifacts');
const browserPath = process.env.CHROMIUM || '/usr/bin/chromium';
const WAIT = { timeout: 60000, polling: 100 };
const PASS = 'browser-Pass-3';

let bench, remote, root, benchLog = '', remoteLog = '', browser, page, desk, base;

async function shot(name) {
  await page.screenshot({ path: path.join(artifacts, name + '.png'), fullPage: true });
}
const logs = () => 'bench:\n' + benchLog.split('\n').slice(-20).join('\n') +
  '\nhfamp-remote:\n' + remoteLog.split('\n').slice(-20).join('\n');

// Starts `bin` and resolves with the first match of `pattern` in its
// standard error.
function started(bin, args, env, pattern, onText) {
  const child = spawn(bin, args, { stdio: ['ignore', 'ignore', 'pipe'], env });
  child.stderr.setEncoding('utf8');
  const found = new Promise((resolve, reject) => {
    let text = '';
    child.stderr.on('data', (t) => {
      text += t;
      onText(t);
      const m = text.match(pattern);
      if (m) resolve(m[1]);
    });
    child.on('exit', (code) => reject(new Error(bin + ' ended (' + code + '):\n' + logs())));
  });
  return { child, found };
}

async function stopped(child) {
  if (!child || child.exitCode !== null) return;
  const ended = new Promise((resolve) => child.on('exit', resolve));
  child.kill('SIGTERM');
  await ended;
}

async function deskState() {
  return (await fetch(desk + '/api/state')).json();
}

before(async () => {
  assert.ok(benchBin && remoteBin, 'HFAMP_BENCH_BIN and HFAMP_REMOTE_BIN name the programs');
  fs.mkdirSync(artifacts, { recursive: true });
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'hfamp-remote-'));
  fs.mkdirSync(path.join(root, 'root', 'opt', 'set'), { recursive: true });
  fs.writeFileSync(path.join(root, 'root', 'opt', 'set', 'setup.txt'),
    'TcpPort: 0\nPassphrase: ' + PASS + '\nEnableCAT: 1\n');
  const b = started(benchBin, ['--root', path.join(root, 'root'), '--http', '0', '--speed', '1'],
    process.env, /http:\/\/127\.0\.0\.1:(\d+)\//, (t) => { benchLog += t; });
  bench = b.child;
  desk = 'http://127.0.0.1:' + await b.found;
  let port = 0;
  for (let i = 0; i < 600 && !port; i++) {
    port = (await deskState()).remote.port;
    if (!port) await new Promise((r) => setTimeout(r, 100));
  }
  assert.ok(port, 'the bench\'s remote server listens');
  // The pass phrase from a file only its owner reads.
  const passFile = path.join(root, 'pass');
  fs.writeFileSync(passFile, PASS + '\n', { mode: 0o600 });
  const r = started(remoteBin, ['--port', String(port), '--http', '0', '--passphrase-file', passFile,
    '--cat-link', path.join(root, 'cat')], process.env, /page (http:\/\/127\.0\.0\.1:\d+\/)/,
  (t) => { remoteLog += t; });
  remote = r.child;
  base = await r.found;
  browser = await chromium.launch({
    executablePath: browserPath,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
  });
  page = await browser.newPage({ viewport: { width: 1800, height: 1000 } });
  page.on('dialog', (d) => d.accept());
});

after(async () => {
  if (browser) await browser.close();
  await stopped(remote);
  await stopped(bench);
  if (root) fs.rmSync(root, { recursive: true, force: true });
});

test('the page shows the amplifier\'s status, its plots and the spectrum', async () => {
  await page.goto(base);
  await page.waitForFunction(() => window.remote.link === 'logged_in' && window.remote.statusCount > 3,
    null, WAIT).catch((e) => assert.fail('no status: ' + e + '\n' + logs()));
  const shown = await page.evaluate(() => {
    const out = {};
    const dl = document.getElementById('readout');
    for (let i = 0; i < dl.children.length; i += 2) out[dl.children[i].textContent] = dl.children[i + 1].textContent;
    return out;
  });
  const s = await deskState();
  assert.equal(shown.Bank, String(s.bank));
  assert.equal(shown.Antenna, '1');
  assert.match(shown['Heat sink'], /^\d+\.\d °C$/);
  assert.match(shown.Supply, /^\d+\.\d V$/);
  // The heartbeat's round trip.
  await page.waitForFunction(() => window.remote.rtt !== null, null, WAIT);
  assert.match(await page.textContent('#rtt'), /^heartbeat \d+\.\d\d ms$/);
  // The spectrum: a trace drawn and a waterfall filling.
  await page.waitForFunction(() => window.remote.spectra > 5, null, WAIT);
  const lit = await page.evaluate(() => {
    const count = (id) => {
      const c = document.getElementById(id);
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 80) n++;
      return n;
    };
    return { trace: count('trace'), waterfall: count('waterfall'), plot: count('plot') };
  });
  assert.ok(lit.trace > 500, 'trace pixels: ' + lit.trace);
  assert.ok(lit.waterfall > 500, 'waterfall pixels: ' + lit.waterfall);
  assert.ok(lit.plot > 100, 'plot pixels: ' + lit.plot);
  await shot('remote-1-status-and-spectrum');
});

test('the controls reach the amplifier', async () => {
  await page.click('[data-cmd=antenna][data-value="3"]');
  await page.waitForFunction(() => window.remote.status.antenna === 3, null, WAIT);
  await page.waitForSelector('[data-cmd=antenna][data-value="3"].active', WAIT);
  await page.click('[data-cmd=attenuator][data-value="2"]');
  await page.waitForFunction(() => window.remote.status.attenuator === 2, null, WAIT);
  const bank = (await deskState()).bank;
  await page.click('[data-cmd=bank]');
  await page.waitForFunction((b) => window.remote.status.bank === b + 1, bank, WAIT);
  assert.equal((await deskState()).bank, bank + 1);
  await shot('remote-2-controls');
  // The reboot asks first; the dialog is accepted here.
  await page.click('#reboot');
  const commands = path.join(root, 'root', 'var', 'log', 'commands.log');
  for (let i = 0; i < 600; i++) {
    if (fs.existsSync(commands) && fs.readFileSync(commands, 'utf8').includes('reboot\n')) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.ok(fs.readFileSync(commands, 'utf8').includes('reboot\n'), 'no reboot recorded');
});
