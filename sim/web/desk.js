// The desk page: the live screen, the front panel, the station's controls
// and the readings, all through the bench's /api/.
'use strict';

const $ = (id) => document.getElementById(id);
const desk = { state: null, plots: {}, lastLine: 0, shown: 0 };
window.desk = desk;

const SCREENS = ['main', 'settings', 'value edit', 'tuner menu', 'manual tune', 'errors',
  'band table', 'band edit', 'save tune', 'utilities', 'copy bank', 'reset bank',
  'filter list', 'filter edit', 'status', 'filter file', 'confirm'];
const BUTTON_X = [[0, 129], [133, 262], [266, 395], [399, 528], [532, 661], [665, 798]];
const BANDS = [['160', 1840000], ['80', 3650000], ['60', 5357000], ['40', 7100000],
  ['30', 10120000], ['20', 14200000], ['17', 18120000], ['15', 21200000],
  ['12', 24940000], ['10', 28500000], ['6', 50150000]];
const ALARMS = ['current', 'reflected', 'forward', 'sensor', 'filter', 'input', 'band', 'reset'];

function say(text) { $('message').textContent = text; }

async function post(path, body) {
  try {
    const res = await fetch(path, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
    });
    const reply = await res.json().catch(() => ({}));
    if (!res.ok) say(reply.error || ('refused: ' + res.status));
    else say('');
    return res.ok ? reply : null;
  } catch (e) {
    say('the bench does not answer');
    return null;
  }
}

// The screen: each announced picture is fetched once and drawn whole;
// while one loads, only the newest announcement waits. A hidden page
// fetches nothing until it shows again.
let wanted = 0, loading = false;
async function fetchPicture() {
  if (loading || wanted <= desk.shown || document.hidden) return;
  loading = true;
  const n = wanted;
  try {
    const res = await fetch('/screen.png?p=' + n, { cache: 'no-store' });
    if (!res.ok) throw new Error('no picture');
    const picture = await createImageBitmap(await res.blob());
    $('screen').getContext('2d').drawImage(picture, 0, 0);
    picture.close();
    desk.shown = n;
    loading = false;
    fetchPicture();
  } catch (e) {
    loading = false;
    setTimeout(fetchPicture, 500);
  }
}
function watchScreen() {
  const events = new EventSource('/api/events');
  events.addEventListener('picture', (e) => {
    wanted = Math.max(wanted, Number(e.data));
    fetchPicture();
  });
  events.onopen = () => { $('link').textContent = 'live'; $('link').className = 'on'; };
  events.onerror = () => { $('link').textContent = 'no link to the bench'; $('link').className = 'off'; };
}

// The front panel: a press goes down at once and lets go when the pointer
// does, after at least the minimum hold the controller's debounce needs.
const MIN_HOLD_MS = 100;
function buildButtons() {
  BUTTON_X.forEach(([x1, x2], i) => {
    const n = i + 1;
    const b = document.createElement('button');
    b.textContent = n;
    b.id = 'button' + n;
    b.title = 'button ' + n;
    b.style.left = x1 + 'px';
    b.style.width = (x2 - x1 + 1) + 'px';
    let downAt = 0;
    const up = () => {
      if (!downAt) return;
      const wait = Math.max(0, MIN_HOLD_MS - (Date.now() - downAt));
      downAt = 0;
      setTimeout(() => { b.classList.remove('down'); post('/api/buttons/' + n, { pressed: false }); }, wait);
    };
    b.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      b.setPointerCapture(e.pointerId);
      downAt = Date.now();
      b.classList.add('down');
      post('/api/buttons/' + n, { pressed: true });
    });
    b.addEventListener('pointerup', up);
    b.addEventListener('pointercancel', up);
    b.addEventListener('lostpointercapture', up);
    // Enter or space on a focused button: a short press.
    b.addEventListener('click', (e) => { if (e.detail === 0) post('/api/buttons/' + n, { hold_ms: MIN_HOLD_MS }); });
    $('buttons').appendChild(b);
  });
  for (const key of ['F1', 'F2', 'F3', 'F4', 'F10', 'F11', 'F12', 'PrintScreen']) {
    const b = document.createElement('button');
    b.textContent = key === 'PrintScreen' ? 'Print Screen' : key;
    b.id = 'key' + key;
    b.onclick = () => post('/api/keyboard', { key });
    $('keys').appendChild(b);
  }
}

function buildStation() {
  const freq = () => Number($('freq').value);
  $('freqSet').onclick = () => post('/api/transceiver', { frequency_hz: freq() });
  $('dialDown').onclick = () => { $('freq').value = freq() - 1000; $('freqSet').onclick(); };
  $('dialUp').onclick = () => { $('freq').value = freq() + 1000; $('freqSet').onclick(); };
  $('freq').onkeydown = (e) => { if (e.key === 'Enter') $('freqSet').onclick(); };
  for (const [name, hz] of BANDS) {
    const b = document.createElement('button');
    b.textContent = name + ' m';
    b.onclick = () => { $('freq').value = hz; post('/api/transceiver', { frequency_hz: hz }); };
    $('bands').appendChild(b);
  }
  $('drive').oninput = () => { $('driveOut').textContent = $('drive').value + ' W'; };
  $('drive').onchange = () => post('/api/transceiver', { drive_w: Number($('drive').value) });
  $('key').onclick = () => {
    const on = !$('key').classList.contains('on');
    post('/api/transceiver', { drive_w: Number($('drive').value), transmit: on });
  };
  $('antSet').onclick = () => post('/api/antenna', { name: $('antName').value });
  $('antZ').onclick = () => post('/api/antenna', { r_ohm: Number($('antR').value), x_ohm: Number($('antX').value) });
  ALARMS.forEach((name, bit) => {
    const l = document.createElement('label');
    l.innerHTML = '<input type="checkbox" value="' + (1 << bit) + '"> ' + name;
    $('alarmBits').appendChild(l);
  });
  $('alarm').onclick = () => {
    let bits = 0;
    for (const c of $('alarmBits').querySelectorAll('input:checked')) bits |= Number(c.value);
    if (!bits) { say('tick the alarm bits to raise'); return; }
    post('/api/board', { alarm: bits });
  };
  $('restart').onclick = () => post('/api/board', { restart: true });
  for (const b of document.querySelectorAll('[data-fault]'))
    b.onclick = () => post('/api/board', { [b.dataset.fault]: Number($('faultN').value) });
  $('clearFaults').onclick = () => post('/api/board', { clear_faults: true });
  $('ambientSet').onclick = () => post('/api/heat', { ambient_c: Number($('ambient').value) });
  $('cpuSet').onclick = () => post('/api/heat', { cpu_c: Number($('cpu').value) });
  $('connSet').onclick = () => post('/api/network', { connection: $('conn').value });
  $('offerSet').onclick = () => post('/api/network', { offer: $('offer').value });
  $('usbCarrier').onclick = () => post('/api/usb_receiver', { carrier_hz: Number($('usbHz').value), carrier_dbfs: Number($('usbDb').value) });
  $('usbPlug').onclick = () => post('/api/usb_receiver', { plugged: !(desk.state.usb_receiver || {}).plugged });
  for (const b of document.querySelectorAll('[data-usbfail]'))
    b.onclick = () => post('/api/usb_receiver', { fail: b.dataset.usbfail, count: Number($('usbN').value) });
}

// Fills an input from the bench unless the operator is editing it.
function fill(id, value) {
  const el = $(id);
  if (document.activeElement !== el && value !== undefined && value !== null) el.value = value;
}

const fmt = (v, d) => (typeof v === 'number' ? v.toFixed(d) : '-');
function showState(s) {
  desk.state = s;
  const rows = [
    ['Screen', s.screen + ' ' + (SCREENS[s.screen] || '')], ['View', s.view],
    ['Work mode', s.work_mode], ['Bank', s.bank],
    ['Frequency', (s.frequency_hz / 1e6).toFixed(4) + ' MHz'], ['Forward', fmt(s.fwd_w, 1) + ' W'],
    ['Reflected', fmt(s.refl_w, 1) + ' W'], ['SWR', fmt(s.swr, 2)],
    ['Heat sinks', fmt(s.temp1_c, 1) + ' / ' + fmt(s.temp2_c, 1) + ' °C'], ['Fan', s.fan_pct + ' %'],
    ['Tune', s.tune_running ? 'running' : 'idle'], ['Keyed', s.transmitting ? 'yes' : 'no'],
  ];
  $('readout').innerHTML = '';
  for (const [k, v] of rows) {
    const dt = document.createElement('dt'); dt.textContent = k;
    const dd = document.createElement('dd'); dd.textContent = v;
    $('readout').append(dt, dd);
  }
  $('summary').textContent = (s.transmitting ? 'KEYED  ' : '') + (s.errors.length ? s.errors.length + ' error(s)' : '');
  const sel = $('antName');
  if (!sel.options.length) {
    for (const name of s.antennas) sel.add(new Option(name, name));
    if (s.antennas.includes(s.antenna)) sel.value = s.antenna;
  }
  $('antNow').textContent = s.antenna;
  $('brdClass').textContent = s.board_class_w + ' W (chosen at start: --board-120w)';
  const trx = s.transceiver;
  const keyed = s.carrier_from === 'transceiver' ? trx.transmit : s.drive.transmit;
  $('key').classList.toggle('on', keyed);
  $('key').textContent = keyed ? 'Unkey' : 'Key';
  $('trxState').textContent = s.carrier_from === 'transceiver'
    ? (trx.frequency_hz / 1e6).toFixed(4) + ' MHz, carrier ' + trx.drive_w + ' W'
    : 'carrier ' + s.drive.drive_w + ' W straight to the board';
  fill('freq', trx ? trx.frequency_hz : s.ft817_hz);
  fill('ambient', s.heat.ambient_c);
  fill('cpu', s.heat.cpu_c);
  fill('conn', s.network.connection);
  fill('offer', s.network.offer);
  showRemote(s.remote, s.audio);
  const usb = s.usb_receiver;
  $('usbPlug').textContent = usb && !usb.plugged ? 'Plug in' : 'Unplug';
  $('usbNow').textContent = !usb ? 'not simulated' : (usb.plugged ? '' : 'unplugged, ') +
    (usb.streaming ? 'streaming' : 'idle') + ', ' + usb.completed + ' transfers, ' + usb.failed +
    ' failed, ' + usb.spectra + ' spectra, ' + usb.carriers.length + ' carriers';
  const list = $('errors');
  list.innerHTML = '';
  if (!s.error_list.length) list.innerHTML = '<li class="none">none</li>';
  for (const e of s.error_list) {
    const li = document.createElement('li');
    li.textContent = e.code + ': ' + e.line1 + ' ' + e.line2;
    li.dataset.code = e.code;
    if (e.red) li.className = 'red';
    list.appendChild(li);
  }
}

// The remote server: where it listens, who is connected, the frames, and
// the remote audio with the sound card.
function showRemote(r, a) {
  const tags = (m) => Object.entries(m).map(([t, n]) => t + ' ' + n).join(', ') || 'none';
  const rows = r ? [
    ['Port', r.port ? '127.0.0.1:' + r.port : 'not listening'],
    ['Client', r.client ? r.client + (r.logged_in ? ', logged in' : ', not logged in') : 'none'],
    ['Frames in', tags(r.frames_in)], ['Frames out', tags(r.frames_out)],
    ['Dropped (busy)', r.frames_dropped], ['Refused logins', r.refused_logins],
  ] : [];
  if (a) {
    rows.push(['Audio to client', a.chunks_captured + ' chunks']);
    rows.push(['Audio played', a.chunks_queued + ' chunks, ' + a.underruns + ' under-runs, ' +
      a.decode_errors + ' bad packets, ' + a.refused + ' refused' +
      (a.play_started ? ', playing' : '')]);
    const c = a.card;
    rows.push(['Sound card', !c ? 'none' : c.source + (c.source === 'tone' ? ' ' + c.tone_hz + ' Hz' : '')]);
  }
  $('remote').innerHTML = '';
  for (const [k, v] of rows) {
    const dt = document.createElement('dt'); dt.textContent = k;
    const dd = document.createElement('dd'); dd.textContent = v;
    $('remote').append(dt, dd);
  }
}

function makePlot(el, title, series, yLabel) {
  const opts = {
    title, width: 500, height: 150,
    scales: { x: { time: false } },
    axes: [{ label: 's ago' }, { label: yLabel }],
    series: [{ label: 's' }, ...series.map(([label, stroke]) => ({ label, stroke, width: 1.5 }))],
  };
  return new uPlot(opts, [[], ...series.map(() => [])], el);
}

function buildPlots() {
  desk.plots.power = makePlot($('plotPower'), 'Power', [['forward W', '#c00'], ['reflected W', '#06c']], 'W');
  desk.plots.swr = makePlot($('plotSwr'), 'SWR', [['SWR', '#090']], 'SWR');
  desk.plots.heat = makePlot($('plotHeat'), 'Heat sinks and fan',
    [['sink 1 °C', '#c60'], ['sink 2 °C', '#960'], ['fan %', '#66c']], '°C / %');
}

// The samples of the last ten minutes, one a second: the page asks only
// for the ones it has not got.
const KEEP = 600;
const SERIES = ['fwd_w', 'refl_w', 'swr', 'temp1_c', 'temp2_c', 'fan_pct'];
desk.history = { t: [], ...Object.fromEntries(SERIES.map((k) => [k, []])) };
function showHistory(fresh) {
  const h = desk.history;
  for (const k of ['t', ...SERIES]) {
    h[k].push(...fresh[k]);
    if (h[k].length > KEEP) h[k].splice(0, h[k].length - KEEP);
  }
  const last = h.t.length ? h.t[h.t.length - 1] : 0;
  const x = h.t.map((t) => t - last);
  desk.plots.power.setData([x, h.fwd_w, h.refl_w]);
  desk.plots.swr.setData([x, h.swr]);
  desk.plots.heat.setData([x, h.temp1_c, h.temp2_c, h.fan_pct]);
}

function showTranscript(lines) {
  const list = $('transcript');
  const atBottom = list.scrollTop + list.clientHeight >= list.scrollHeight - 4;
  for (const l of lines) {
    const li = document.createElement('li');
    li.value = l.n;
    li.textContent = l.sent + '  →  ' + l.reply;
    if (!l.crc_ok) li.className = 'bad';
    list.appendChild(li);
    desk.lastLine = l.n;
  }
  while (list.children.length > 200) list.removeChild(list.firstChild);
  if (atBottom) list.scrollTop = list.scrollHeight;
}

async function getJson(path) {
  const res = await fetch(path, { cache: 'no-store' });
  if (!res.ok) throw new Error(path + ': ' + res.status);
  return res.json();
}

// Readings once a second while the page is visible.
async function refresh() {
  if (!document.hidden) {
    try {
      showState(await getJson('/api/state'));
      const h = desk.history.t;
      showHistory(await getJson('/api/history' + (h.length ? '?after=' + h[h.length - 1] : '')));
      showTranscript((await getJson('/api/transcript?after=' + desk.lastLine)).lines);
    } catch (e) { /* the link indicator tells */ }
  }
  setTimeout(refresh, 1000);
}

document.addEventListener('visibilitychange', fetchPicture);
buildButtons();
buildStation();
buildPlots();
watchScreen();
refresh();
