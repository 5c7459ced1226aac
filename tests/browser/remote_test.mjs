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

// A WAV file of `seconds` of a tone at `hz` and `level`, 48 kHz stereo.
function toneWav(hz, level, seconds) {
  const frames = 48000 * seconds;
  const b = Buffer.alloc(44 + frames * 4);
  b.write('RIFF', 0); b.writeUInt32LE(36 + frames * 4, 4); b.write('WAVE', 8);
  b.write('fmt ', 12); b.writeUInt32LE(16, 16); b.writeUInt16LE(1, 20); b.writeUInt16LE(2, 22);
  b.writeUInt32LE(48000, 24); b.writeUInt32LE(48000 * 4, 28); b.writeUInt16LE(4, 32);
  b.writeUInt16LE(16, 34); b.write('data', 36); b.writeUInt32LE(frames * 4, 40);
  for (let i = 0; i < frames; i++) {
    const v = Math.round(level * Math.sin((2 * Math.PI * hz * i) / 48000));
    b.writeInt16LE(v, 44 + i * 4); b.writeInt16LE(v, 46 + i * 4);
  }
  return b;
}

// The frequency of a tone from its rising zero crossings.
function toneHz(mono) {
  let first = -1, last = -1, n = 0;
  for (let i = 1; i < mono.length; i++) {
    if (mono[i - 1] < 0 && mono[i] >= 0) {
      if (first < 0) first = i; else { last = i; n++; }
    }
  }
  return n > 0 ? (n * 48000) / (last - first) : 0;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function deskState() {
  return (await fetch(desk + '/api/state')).json();
}

before(async () => {
  assert.ok(benchBin && remoteBin, 'HFAMP_BENCH_BIN and HFAMP_REMOTE_BIN name the programs');
  fs.mkdirSync(artifacts, { recursive: true });
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'hfamp-remote-'));
  fs.mkdirSync(path.join(root, 'root', 'opt', 'set'), { recursive: true });
  fs.writeFileSync(path.join(root, 'root', 'opt', 'set', 'setup.txt'),
    'TcpPort: 0\nPassphrase: ' + PASS + '\nEnableRead: 1\nEnableWrite: 1\n');
  // The transceiver on the data link, reporting its audio on.
  const b = started(benchBin, ['--root', path.join(root, 'root'), '--http', '0', '--speed', '1',
    '--rix', '14074000'],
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
  // The microphone: chromium's fake capture device playing a 440 Hz tone.
  const wav = path.join(root, 'mic.wav');
  fs.writeFileSync(wav, toneWav(440, 12000, 10));
  browser = await chromium.launch({
    executablePath: browserPath,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required',
      '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
      '--use-file-for-fake-audio-capture=' + wav],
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

test('the amplifier\'s audio plays in the page: the bench\'s tone, and a click\'s delay', async () => {
  // Opus at 32 kb/s in 20 ms chunks, the amplifier holding 3 chunks back.
  await page.selectOption('#encBitrate', '32000');
  await page.selectOption('#chunk', '20000');
  await page.fill('#buffering', '3');
  await page.click('#cfSet');
  await page.waitForFunction(() => /Opus 32 kb\/s, 20 ms chunks/.test(document.getElementById('cfEcho').textContent),
    null, WAIT);
  await page.click('#listen');
  await page.waitForFunction(() => window.remote.audio.chunks > 50, null, WAIT)
    .catch((e) => assert.fail('no audio: ' + e + '\n' + logs()));
  // The analyser's loudest bin: the bench's 1000 Hz source.
  const hz = await page.evaluate(() => {
    const an = window.remote.audio.analyser;
    const bins = new Float32Array(an.frequencyBinCount);
    an.getFloatFrequencyData(bins);
    let best = 0;
    for (let i = 1; i < bins.length; i++) if (bins[i] > bins[best]) best = i;
    return (best * window.remote.audio.ctx.sampleRate) / an.fftSize;
  });
  assert.ok(Math.abs(hz - 1000) < 12, 'the page hears ' + hz + ' Hz');
  await shot('remote-3-listening');
  // Silence, then clicks: each from the desk's request to the page's
  // speaker.
  await fetch(desk + '/api/sound', { method: 'POST', body: JSON.stringify({ source: 'silence' }) });
  await sleep(500);
  const delays = [];
  for (let i = 0; i < 5; i++) {
    const heard = await page.evaluate(() => window.remote.audio.loud.length);
    const asked = Date.now();
    await fetch(desk + '/api/sound', { method: 'POST', body: JSON.stringify({ click: true }) });
    await page.waitForFunction((n) => window.remote.audio.loud.length > n, heard, WAIT);
    const at = await page.evaluate((n) => window.remote.audio.loud[n], heard);
    delays.push(at - asked);
    await sleep(300);
  }
  console.log('audio from the bench\'s card to the page (ms): ' + delays.map((d) => d.toFixed(1)).join(' '));
  fs.writeFileSync(path.join(artifacts, 'remote-audio-down-ms.txt'), delays.join('\n') + '\n');
  assert.ok(delays.every((d) => d > 0), 'a click is heard before it was made: ' + delays);
});

test('the page\'s microphone reaches the bench\'s playback while push-to-talk is on', async () => {
  // The amplifier holds 10 chunks (200 ms) back against the jitter of the
  // page's blocks.
  await page.fill('#buffering', '10');
  await page.click('#cfSet');
  const recording = path.join(root, 'root', 'sound', 'playback.raw');
  const read = () => {
    const bytes = fs.readFileSync(recording);
    return new Int16Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 2));
  };
  const before = read().length / 2;
  await page.check('#pttLatch');
  await page.click('#ptt');
  // The card records as its clock passes: the file's end is now, and the
  // tone's first frame was played (end - start) / 48 ms ago.
  let start = -1, playedAt = 0, samples = null;
  for (let i = 0; i < 3000 && start < 0; i++) {
    await sleep(10);
    samples = read();
    const now = Date.now();
    for (let f = before; f < samples.length / 2; f++) {
      if (Math.abs(samples[f * 2]) > 2000) {
        start = f;
        playedAt = now - (samples.length / 2 - f) / 48;
        break;
      }
    }
  }
  assert.ok(start >= 0, 'the tone never reached the playback recording\n' + logs());
  while (samples.length / 2 < start + 24000) {
    await sleep(100);
    samples = read();
  }
  await shot('remote-4-push-to-talk');
  await page.click('#ptt');
  const firstMicAt = await page.evaluate(() => window.remote.audio.firstMicAt);
  fs.writeFileSync(path.join(artifacts, 'remote-mic-recorded.raw'),
    Buffer.from(samples.buffer, samples.byteOffset + start * 4, 24000 * 4));
  // The tone's longest stretch without a break (a loaded machine may let
  // the amplifier's jitter buffer run dry now and then: its gaps are
  // counted, not failed).
  let best = [0, 0], runStart = start, quiet = 0, gaps = 0;
  for (let f = start; f < start + 24000; f++) {
    if (Math.abs(samples[f * 2]) < 100) {
      if (++quiet === 10) {
        gaps++;
        if (f - 9 - runStart > best[1] - best[0]) best = [runStart, f - 9];
      }
    } else {
      if (quiet >= 10) runStart = f;
      quiet = 0;
    }
  }
  if (quiet < 10 && start + 24000 - runStart > best[1] - best[0]) best = [runStart, start + 24000];
  console.log('gaps in 0.5 s of the tone: ' + gaps);
  assert.ok(best[1] - best[0] >= 4800, 'no 0.1 s of the tone without a break: ' + best);
  const left = [];
  for (let f = best[0]; f < best[1]; f++) left.push(samples[f * 2]);
  const hz = toneHz(left);
  assert.ok(Math.abs(hz - 440) < 3, 'the card played ' + hz + ' Hz');
  // From the page's first microphone sample to the card's speaker.
  const delay = playedAt - firstMicAt;
  console.log('audio from the page to the bench\'s card (ms): ' + delay.toFixed(1));
  fs.writeFileSync(path.join(artifacts, 'remote-audio-up-ms.txt'), delay + '\n');
  assert.ok(delay > 0, 'the tone played before it was sent: ' + delay);
});
