// The remote operator's page: the amplifier's status, meters and plots,
// the spectrum with its waterfall, the controls, the transceiver's
// parameters, the CAT traffic and the audio both ways, all through
// hfamp-remote's /api/ on this PC.
'use strict';

const $ = (id) => document.getElementById(id);
const remote = {
  state: null, status: null, statusCount: 0, spectra: 0, spectrumBins: 0, rtt: null,
  history: [], audio: { playing: false, chunks: 0, ctx: null, analyser: null, micChunks: 0, loud: [], firstMicAt: 0 },
};
window.remote = remote;
const HISTORY = 600;
const TUNER = { T: 'in line', B: 'bypassed', N: 'none', '?': '?' };
const MODES = ['manual / measured', 'data link', 'FT-817 CAT'];

function say(text) { $('message').textContent = text; }

async function post(path, body) {
  try {
    const res = await fetch(path, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
    });
    const reply = await res.json().catch(() => ({}));
    say(res.ok ? '' : (reply.error || ('refused: ' + res.status)));
    return res.ok ? reply : null;
  } catch (e) {
    say('hfamp-remote does not answer');
    return null;
  }
}

function fixed(v, n) { return v === null || v === undefined ? '—' : Number(v).toFixed(n); }

function showLink(link) {
  const el = $('link');
  const texts = {
    logged_in: 'logged in', connecting: 'connecting…', refused: 'login refused',
    lost: 'connection lost', unreachable: 'amplifier unreachable',
    handshake_failed: 'handshake failed', stopped: 'stopped',
  };
  el.textContent = (texts[link.state] || link.state) + (link.why && link.state !== 'logged_in' ? ': ' + link.why : '');
  el.className = link.state === 'logged_in' ? 'on' : (link.state === 'refused' ? 'bad' : 'off');
  remote.link = link.state;
}

function bar(id, value, full) {
  const v = Math.max(0, Math.min(1, (Number(value) || 0) / full));
  $(id).style.width = (v * 100).toFixed(1) + '%';
}

function showStatus(s) {
  remote.status = s;
  remote.statusCount += 1;
  const rows = [
    ['Band', s.band || 'none'], ['Work mode', MODES[s.work_mode] || '?'],
    ['Antenna', s.antenna], ['Attenuator', s.attenuator],
    ['Amplifier', s.amp_bypass ? 'bypassed' : 'in line'], ['Tuner', TUNER[s.tuner]],
    ['Tune', s.tune_running ? 'running' : 'idle'], ['SWR', fixed(s.swr, 2)],
    ['Forward', fixed(s.fwd_w, 1) + ' W'], ['Input', fixed(s.input_w, 2) + ' W'],
    ['Heat sink', fixed(s.heatsink_c, 1) + ' °C'], ['Supply', fixed(s.supply_v, 1) + ' V'],
    ['Current', fixed(s.current_a, 1) + ' A'], ['Bank', s.bank],
    ['Newest error', s.newest_error < 0 ? 'none' : s.newest_error], ['Versions', s.versions],
  ];
  const dl = $('readout');
  if (dl.children.length !== rows.length * 2) {
    dl.innerHTML = '';
    for (const [k] of rows) {
      const dt = document.createElement('dt'); dt.textContent = k;
      const dd = document.createElement('dd'); dd.dataset.key = k;
      dl.append(dt, dd);
    }
  }
  rows.forEach(([, v], i) => { dl.children[i * 2 + 1].textContent = v; });
  bar('mFwd', s.fwd_w, 120); $('oFwd').textContent = fixed(s.fwd_w, 1) + ' W';
  bar('mSwr', s.swr > 0 ? s.swr - 1 : 0, 2); $('oSwr').textContent = fixed(s.swr, 2);
  bar('mIn', s.input_w, 10); $('oIn').textContent = fixed(s.input_w, 2) + ' W';
  bar('mTemp', s.heatsink_c, 100); $('oTemp').textContent = fixed(s.heatsink_c, 1) + ' °C';
  bar('mCur', s.current_a, 20); $('oCur').textContent = fixed(s.current_a, 1) + ' A';
  for (const b of document.querySelectorAll('[data-cmd=antenna]')) b.classList.toggle('active', Number(b.dataset.value) === s.antenna);
  for (const b of document.querySelectorAll('[data-cmd=attenuator]')) b.classList.toggle('active', Number(b.dataset.value) === s.attenuator);
  remote.history.push({ t: performance.now() / 1000, fwd: s.fwd_w || 0, swr: s.swr || 0, temp: s.heatsink_c || 0 });
  if (remote.history.length > HISTORY) remote.history.shift();
}

// The readings over time: forward power (0-120 W), SWR (1-3) and the heat
// sink (0-100 °C), each scaled to the plot's height.
function drawPlot() {
  const c = $('plot'), g = c.getContext('2d');
  g.fillStyle = '#0d1014'; g.fillRect(0, 0, c.width, c.height);
  const h = remote.history;
  if (h.length < 2) return;
  const lines = [['fwd', '#4fa3e0', 0, 120], ['swr', '#f0c040', 1, 3], ['temp', '#e06060', 0, 100]];
  // The last minute, or all since the page opened, across the width.
  const t1 = h[h.length - 1].t, t0 = Math.max(h[0].t, t1 - 60), span = Math.max(t1 - t0, 1);
  for (const [key, color, lo, hi] of lines) {
    g.strokeStyle = color; g.beginPath();
    h.forEach((p, i) => {
      const x = ((p.t - t0) / span) * (c.width - 1);
      const y = c.height - ((Math.max(lo, Math.min(hi, p[key])) - lo) / (hi - lo)) * (c.height - 4) - 2;
      if (i === 0) g.moveTo(x, y); else g.lineTo(x, y);
    });
    g.stroke();
  }
  g.fillStyle = '#9aa4ad'; g.font = '12px sans-serif';
  g.fillText('forward 0-120 W', 8, 14); g.fillText('SWR 1-3', 130, 14); g.fillText('heat sink 0-100 °C', 200, 14);
}

function showSpectrum(bins) {
  remote.spectra += 1;
  remote.spectrumBins = bins.length;
  const t = $('trace'), g = t.getContext('2d');
  g.fillStyle = '#0d1014'; g.fillRect(0, 0, t.width, t.height);
  g.strokeStyle = '#6fdc6f'; g.beginPath();
  for (let x = 0; x < t.width; x++) {
    const v = bins[Math.floor((x * bins.length) / t.width)];
    const y = t.height - (v / 255) * t.height;
    if (x === 0) g.moveTo(x, y); else g.lineTo(x, y);
  }
  g.stroke();
  // The waterfall moves down a line and takes the newest spectrum on top.
  const w = $('waterfall'), wg = w.getContext('2d');
  wg.drawImage(w, 0, 0, w.width, w.height - 1, 0, 1, w.width, w.height - 1);
  const line = wg.createImageData(w.width, 1);
  for (let x = 0; x < w.width; x++) {
    const v = bins[Math.floor((x * bins.length) / w.width)];
    line.data[x * 4] = Math.min(255, v * 2);
    line.data[x * 4 + 1] = Math.max(0, v * 2 - 255);
    line.data[x * 4 + 2] = Math.max(0, 160 - v);
    line.data[x * 4 + 3] = 255;
  }
  wg.putImageData(line, 0, 0);
}

function addCat(text, dir) {
  const li = document.createElement('li');
  li.textContent = dir + ' ' + text;
  $('cat').append(li);
  while ($('cat').children.length > 200) $('cat').firstChild.remove();
}

function showState(s) {
  remote.state = s;
  showLink(s.link);
  if (s.status) showStatus(s.status);
  $('catPort').textContent = s.cat_port ? 'port ' + s.cat_port + (s.cat_link ? ' (' + s.cat_link + ')' : '') : 'no CAT port';
  if (s.audio && s.audio.echo) showEcho(s.audio.echo);
}

function showEcho(c) {
  $('cfEcho').textContent = 'amplifier: ' + (c.enc_bitrate ? 'Opus ' + c.enc_bitrate / 1000 + ' kb/s' : 'raw') +
    ', ' + c.capture_us / 1000 + ' ms chunks';
}

function watch() {
  const events = new EventSource('/api/events');
  events.addEventListener('link', (e) => showLink(JSON.parse(e.data)));
  events.addEventListener('status', (e) => showStatus(JSON.parse(e.data)));
  events.addEventListener('hb', (e) => {
    remote.rtt = JSON.parse(e.data).rtt_ms;
    $('rtt').textContent = 'heartbeat ' + remote.rtt.toFixed(2) + ' ms';
  });
  events.addEventListener('spectrum', (e) => showSpectrum(JSON.parse(e.data)));
  events.addEventListener('pa', (e) => { const p = JSON.parse(e.data); $('pa').textContent = p.bytes + ' bytes: ' + p.text; remote.pa = p; });
  events.addEventListener('cat', (e) => addCat(JSON.parse(e.data).text, '←'));
  events.addEventListener('cf', (e) => showEcho(JSON.parse(e.data)));
  events.addEventListener('ptt', (e) => $('ptt').classList.toggle('on', JSON.parse(e.data).on));
  events.onerror = () => { $('link').textContent = 'hfamp-remote does not answer'; $('link').className = 'bad'; };
}

// The amplifier's audio: 16-bit stereo at 48 kHz from /api/audio, played in
// blocks scheduled back to back a little ahead of the clock.
const AHEAD = 0.06;
async function listen() {
  const a = remote.audio;
  if (a.playing) return;
  a.ctx = a.ctx || new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
  await a.ctx.resume();
  a.analyser = a.ctx.createAnalyser();
  a.analyser.fftSize = 8192;
  a.analyser.connect(a.ctx.destination);
  a.playing = true;
  $('listen').classList.add('active');
  let next = 0, carry = new Uint8Array(0);
  const res = await fetch('/api/audio', { cache: 'no-store' });
  const reader = res.body.getReader();
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    const bytes = new Uint8Array(carry.length + value.length);
    bytes.set(carry); bytes.set(value, carry.length);
    const frames = Math.floor(bytes.length / 4);
    carry = bytes.slice(frames * 4);
    if (frames === 0) continue;
    const view = new DataView(bytes.buffer, 0, frames * 4);
    const buf = a.ctx.createBuffer(2, frames, 48000);
    const l = buf.getChannelData(0), r = buf.getChannelData(1);
    let peak = 0;
    for (let i = 0; i < frames; i++) {
      l[i] = view.getInt16(i * 4, true) / 32768;
      r[i] = view.getInt16(i * 4 + 2, true) / 32768;
      peak = Math.max(peak, Math.abs(l[i]));
    }
    bar('level', peak, 1);
    const src = a.ctx.createBufferSource();
    src.buffer = buf;
    src.connect(a.analyser);
    const now = a.ctx.currentTime;
    if (next < now + 0.01 || next > now + 0.5) next = now + AHEAD;
    src.start(next);
    // When a loud sound (above half scale) leaves the speaker, on the
    // system clock: the measure of the audio's delay.
    const loud = l.findIndex((v) => Math.abs(v) > 0.5);
    if (loud >= 0) {
      const out = (a.ctx.outputLatency || 0) + (a.ctx.baseLatency || 0);
      a.loud.push(Date.now() + (next - now + loud / 48000 + out) * 1000);
      if (a.loud.length > 20) a.loud.shift();
    }
    next += frames / 48000;
    a.chunks += 1;
  }
  a.playing = false;
}

// The microphone: its samples go to hfamp-remote in blocks of about 20 ms
// while push-to-talk is on; hfamp-remote cuts and encodes them.
async function startMic() {
  const a = remote.audio;
  if (a.mic) return;
  a.ctx = a.ctx || new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
  await a.ctx.resume();
  const stream = await navigator.mediaDevices.getUserMedia({
    audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false, channelCount: 2 },
  });
  await a.ctx.audioWorklet.addModule('/audio_worklet.js');
  const src = a.ctx.createMediaStreamSource(stream);
  const tap = new AudioWorkletNode(a.ctx, 'mic-tap');
  let pending = [], count = 0;
  tap.port.onmessage = (e) => {
    if (!a.ptt) return;
    const [left, right] = e.data;
    pending.push([left, right]);
    count += left.length;
    if (count < 960) return;
    const out = new DataView(new ArrayBuffer(count * 4));
    let at = 0;
    for (const [l, r] of pending) {
      for (let i = 0; i < l.length; i++, at += 4) {
        out.setInt16(at, Math.max(-32768, Math.min(32767, Math.round(l[i] * 32767))), true);
        out.setInt16(at + 2, Math.max(-32768, Math.min(32767, Math.round(r[i] * 32767))), true);
      }
    }
    const frames = count;
    pending = []; count = 0;
    a.micChunks += 1;
    // The first block's first sample, on the system clock.
    if (!a.firstMicAt) a.firstMicAt = Date.now() - (frames / 48000) * 1000;
    fetch('/api/mic', { method: 'POST', body: out.buffer }).catch(() => {});
  };
  src.connect(tap);
  a.mic = { stream, tap };
}

async function setPtt(on) {
  const a = remote.audio;
  if (on) await startMic().catch((e) => say('no microphone: ' + e.message));
  a.ptt = on;
  $('ptt').classList.toggle('on', on);
  await post('/api/ptt', { on });
}

function wire() {
  for (const b of document.querySelectorAll('[data-cmd]')) {
    b.addEventListener('click', () => {
      const body = { command: b.dataset.cmd };
      if (b.dataset.value !== undefined) body.value = Number(b.dataset.value);
      post('/api/command', body).then((r) => { if (r) say(b.dataset.cmd + ' sent'); });
    });
  }
  $('divideSet').addEventListener('click', () => post('/api/command', { command: 'divide', value: Number($('divide').value) }));
  $('reboot').addEventListener('click', () => {
    if (window.confirm('Reboot the amplifier\'s controller? Remote operation stops until it is back.'))
      post('/api/command', { command: 'reboot', confirm: true }).then((r) => { if (r) say('reboot sent'); });
  });
  $('reconnect').addEventListener('click', () => post('/api/reconnect', {}));
  $('listen').addEventListener('click', () => listen().catch((e) => say('no audio: ' + e.message)));
  const ptt = $('ptt');
  ptt.addEventListener('pointerdown', () => { if (!$('pttLatch').checked) setPtt(true); });
  ptt.addEventListener('pointerup', () => { if (!$('pttLatch').checked) setPtt(false); });
  ptt.addEventListener('pointerleave', () => { if (!$('pttLatch').checked && remote.audio.ptt) setPtt(false); });
  ptt.addEventListener('click', () => { if ($('pttLatch').checked) setPtt(!remote.audio.ptt); });
  $('cfSet').addEventListener('click', () => {
    const chunk = Number($('chunk').value);
    post('/api/audio_config', {
      enc_bitrate: Number($('encBitrate').value), compress: Number($('compress').value),
      capture_us: chunk, playback_us: chunk, buffering: Number($('buffering').value),
    }).then((r) => { if (r) say('audio settings sent'); });
  });
  setInterval(drawPlot, 200);
}

wire();
fetch('/api/state').then((r) => r.json()).then(showState).catch(() => {});
watch();
