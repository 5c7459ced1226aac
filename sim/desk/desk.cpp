/*
 * Serves the bench's controls and readings as JSON over HTTP for the desk page. A background
 * thread samples the shared Works readings once a second into a DeskHistory, and a board callback
 * adds each amplifier-line exchange to the same history as a numbered transcript line. Each
 * control handler finishes all its value checks and peer lookups before its first change. Values
 * the peers keep no readable copy of are mirrored in the desk under m_, and state() merges them
 * with the live readings.
 */
#include "desk/desk.h"

#include <httplib.h>
#include <pthread.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "app/threads.h"
#include "bench.h"
#include "board/board_frame.h"
#include "board/tuner_load_model.h"
#include "core/works.h"
#include "links/rix_usb.h"

namespace sim {

namespace {

using json = nlohmann::json;

// Frequencies the desk's dial and the bench's options take.
constexpr int64_t kMaxHz = 99999999;
// Caps for the controls below; each refusal message quotes the same figure in words, so changing a
// cap means changing its message too.
constexpr double kMaxDriveW = 100.0;
constexpr int64_t kMaxHoldMs = 60000;
// A button pressed from the page and never let go (the page was closed)
// lets go by itself after this long.
constexpr int64_t kPressLimitMs = 30000;
constexpr double kMaxOhm = 100000.0;
constexpr int kMaxFaultCount = 1000;
constexpr size_t kMaxNetworkText = 40;

// Reported as "keys" by state(); the keyboard control's refusal message lists the same eight
// names.
const char* const kKeys[] = {"F1", "F2", "F3", "F4", "F10", "F11", "F12", "PrintScreen"};

// The six buttons as the desk holds them now.
json buttonsHeld(Bench& bench) {
  json held = json::array();
  // Element 0 is button 1, so the array's index is the button number minus one.
  for (int button = 1; button <= kButtons; ++button) held.push_back(bench.gpio().pressed(button));
  return held;
}

// Compact (indent -1), with non-ASCII bytes left as UTF-8 rather than escaped; invalid UTF-8 is
// replaced by U+FFFD instead of throwing.
std::string dump(const json& j) {
  // Texts from peers may hold any byte: never throw on them.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Every refusal has the body {"error": message} with the given HTTP status.
Desk::Outcome refuse(int status, const std::string& message) {
  return {status, dump(json{{"error", message}})};
}

// A finite number within [lo, hi].
bool inRange(const json& v, double lo, double hi, double& out) {
  // Strings such as "5" are refused; an integer JSON value is accepted and widened to double.
  if (!v.is_number()) return false;
  out = v.get<double>();
  return std::isfinite(out) && out >= lo && out <= hi;
}

// A whole number within [lo, hi].
bool wholeInRange(const json& v, int64_t lo, int64_t hi, int64_t& out) {
  // A number written with a fraction or exponent, such as 5.0, is refused even when whole.
  if (!v.is_number_integer()) return false;
  out = v.get<int64_t>();
  return out >= lo && out <= hi;
}

// One line of printable ASCII, at most `max` characters.
bool lineText(const json& v, size_t max, bool mayBeEmpty, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  if (out.size() > max || (!mayBeEmpty && out.empty())) return false;
  // Any control character or byte from 0x7F up, including every byte of a multi-byte UTF-8
  // character, refuses the whole text; the length is counted in bytes.
  for (unsigned char c : out)
    if (c < 0x20 || c >= 0x7F) return false;
  return true;
}

// The body as a JSON object whose keys are all in `known`; else the
// message of the refusal.
bool parseControls(const std::string& body, const std::set<std::string>& known, json& out,
                   std::string& error) {
  // Without exceptions, malformed JSON comes back as a discarded value; valid JSON that is not an
  // object, such as [1], is refused the same way.
  out = json::parse(body, nullptr, false);
  if (out.is_discarded() || !out.is_object()) {
    error = "the body must be a JSON object";
    return false;
  }
  // {} is refused, so every accepted request names at least one control.
  if (out.empty()) {
    error = "no control given";
    return false;
  }
  // Every key is checked before any handler reads one, so a single misspelt key refuses the
  // request; the message lists the known keys in the set's sorted order.
  for (auto it = out.begin(); it != out.end(); ++it) {
    if (known.count(it.key()) == 0) {
      error = "unknown control \"" + PrintableBytes(it.key()) + "\"; known:";
      for (const std::string& k : known) error += " " + k;
      return false;
    }
  }
  return true;
}

// The remote server: its port (0 while it does not listen), the client,
// the frames by tag each way and the refused logins.
json remoteState(Works& w) {
  // Name t labels counter slot t of framesIn and framesOut; tags with a zero count are left out of
  // the reply.
  static const char* const kTagNames[kRemoteTags] = {"CA", "ST", "HB", "CF",    "SC",   "PA",
                                                     "SO", "SP", "XY", "login", "other"};
  json in = json::object(), out = json::object();
  for (int t = 0; t < kRemoteTags; ++t) {
    if (uint32_t n = w.remote.framesIn[t]) in[kTagNames[t]] = n;
    if (uint32_t n = w.remote.framesOut[t]) out[kTagNames[t]] = n;
  }
  // logged_in is true only while wsConnected holds exactly 1.
  return {{"port", w.remote.listenPort.load()},
          {"client", w.remote.clientAddr.get()},
          {"logged_in", w.remote.wsConnected.load() == 1},
          {"frames_in", in},
          {"frames_out", out},
          {"frames_dropped", w.remote.framesDropped.load()},
          {"refused_logins", w.remote.refusedLogins.load()}};
}

}  // namespace

// Starts from the bench's command-line options, so state() reports them until a control changes
// them; transmit_ begins true when the options give a positive drive.
Desk::Desk(Bench& bench, Works& works) : bench_(bench), works_(works) {
  antenna_ = bench.options().antenna;
  connection_ = bench.options().lanText;
  offer_ = bench.options().offer;
  driveW_ = bench.options().driveWatts;
  transmit_ = driveW_ > 0.0;
  // The callback captures this, which is why the destructor clears it before anything else.
  if (BoardSimulator* board = bench_.board()) {
    board->onExchange(
        [this](const BoardExchange& e) { history_.addExchange(e.received, e.reply, e.crcOk); });
  }
  // The wait ends early only when stopping_ is set; otherwise a sample is taken each second, the
  // first one second after construction. The lock is released around sample() so the destructor
  // can take it while a sample runs.
  sampler_ = std::thread([this] {
    // Linux thread names hold at most 15 characters; "desk-sampler" fits.
    pthread_setname_np(pthread_self(), "desk-sampler");
    std::unique_lock<std::mutex> lock(sampleMutex_);
    while (!stopSampling_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; })) {
      lock.unlock();
      sample();
      lock.lock();
    }
  });
}

Desk::~Desk() {
  // Unregisters the board callback first, since it points at this Desk.
  if (BoardSimulator* board = bench_.board()) board->onExchange(nullptr);
  {
    std::lock_guard<std::mutex> lock(sampleMutex_);
    // Set under sampleMutex_ so the sampler cannot test the predicate and then miss the
    // notification; the join comes before the members the thread uses are destroyed.
    stopping_ = true;
  }
  stopSampling_.notify_all();
  if (sampler_.joinable()) sampler_.join();
}

// True only when both the transceiver and the board are simulated and the options gave no fixed
// drive; with driveWatts 5, for example, the desk feeds the board even when a transceiver exists.
bool Desk::carrierFromTransceiver() const {
  return bench_.transceiver() != nullptr && bench_.board() != nullptr &&
         bench_.options().driveWatts == 0.0;
}

void Desk::sample() {
  DeskSample s;
  // t is seconds since the Desk was built, the clock history() filters on.
  s.t = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  // Each reading is loaded separately, so one sample may mix values from slightly different
  // moments.
  s.fwdW = works_.meas.PwrFwd;
  s.reflW = works_.meas.PwrRefl;
  s.swr = works_.meas.SWR;
  s.temp1C = works_.meas.Temp1;
  s.temp2C = works_.meas.Temp2;
  s.fanPct = works_.thermal.FanSpeedSent;
  history_.addSample(s);
}

std::string Desk::state() const {
  Works& w = works_;
  json errors = json::array();
  json errorList = json::array();
  {
    // Read under errMutex; the loop stops at ErrCount or kErrCodes, whichever is smaller.
    std::lock_guard<std::mutex> lock(w.errors.errMutex);
    for (int i = 0; i < w.errors.ErrCount && i < kErrCodes; ++i) {
      const int code = w.errors.ErrList[i];
      errors.push_back(code);
      // An out-of-range code still appears in "errors" but gets no "error_list" entry, since it
      // cannot index ErrDesc.
      if (code < 0 || code >= kErrCodes) continue;
      const ErrDescEntry& d = w.errors.ErrDesc[code];
      // line1 and line2 are fixed arrays that may fill without a terminator, so strnlen bounds
      // each copy.
      errorList.push_back({{"code", code},
                           {"line1", std::string(d.line1, strnlen(d.line1, sizeof d.line1))},
                           {"line2", std::string(d.line2, strnlen(d.line2, sizeof d.line2))},
                           {"red", (d.flags & kErrShownRed) != 0}});
    }
  }
  // Each field is a separate load, so the document is not one instant's snapshot.
  json j = {
      {"screen", w.ui.currentScreen.load()},
      {"view", w.ui.ViewType.load()},
      {"work_mode", w.op.ModeWorkIdx.load()},
      {"frequency_hz", w.op.Frequency.load()},
      {"fwd_w", w.meas.PwrFwd.load()},
      {"refl_w", w.meas.PwrRefl.load()},
      {"input_w", w.meas.PwrInput.load()},
      {"swr", w.meas.SWR.load()},
      {"transmitting", isTransmitting(w.meas)},
      {"temp1_c", w.meas.Temp1.load()},
      {"temp2_c", w.meas.Temp2.load()},
      {"fan_pct", w.thermal.FanSpeedSent.load()},
      {"cpu_c", w.thermal.CPUTemp1.load()},
      {"errors", errors},
      {"error_list", errorList},
      {"tune_running", w.tuner.AutoTuneRun.load() != 0},
      {"tune_value", w.tuner.TuneVal.load()},
      {"bypass", w.op.ampBypass.load() != 0},
      {"bank", w.op.NumBanco.load()},
      // Start-up lasts until the display loop runs: during the countdown the
      // panel only watches the service combinations, and the menu and
      // captions are set up after it.
      {"starting", w.proc.startInitThread.load() != 0 || !ThreadCreated(kThrTime)},
      {"picture", bench_.display().pictureCount()},
      // A press or a release counts once the panel's thread has seen the
      // new level on a few passes (its debounce).
      {"panel", {{"pressed", buttonsHeld(bench_)}, {"passes", w.input.gpioPasses.load()}}},
      {"pngs_encoded", bench_.screen().encodes()},
      {"speed", bench_.options().speed},
      {"board_class_w", bench_.options().board120w ? 120 : 60},
      {"antennas", BuiltInAntennaNames()},
      {"keys", kKeys},
  };
  {
    // The desk's own copies are read under m_, the same lock the controls hold while changing
    // them.
    std::lock_guard<std::mutex> lock(m_);
    j["antenna"] = antenna_;
    // heat.cpu_c is the thermometer's set value, while the top-level cpu_c is what Works holds.
    j["heat"] = {{"ambient_c", ambientC_}, {"cpu_c", bench_.thermometer().cpu()}};
    j["network"] = {{"connection", connection_}, {"offer", offer_}};
    j["drive"] = {{"drive_w", driveW_}, {"transmit", transmit_}};
    j["carrier_from"] = carrierFromTransceiver() ? "transceiver" : "desk";
  }
  if (TransceiverSimulator* trx = bench_.transceiver()) {
    TransceiverState s = trx->state();
    // driveMw is in milliwatts; 2500 is shown as 2.5 W.
    j["transceiver"] = {
        {"frequency_hz", s.frequency()}, {"transmit", s.transmit}, {"drive_w", s.driveMw / 1000.0}};
  } else {
    j["transceiver"] = nullptr;
  }
  // ft817_hz appears only when that radio is simulated, while transceiver and board become null
  // when absent.
  if (Ft817Simulator* radio = bench_.ft817()) j["ft817_hz"] = radio->frequency();
  j["remote"] = remoteState(w);
  j["usb_receiver"] = usbReceiverState();
  j["audio"] = audioState();
  if (BoardSimulator* board = bench_.board()) {
    BoardState s = board->board().state();
    j["board"] = {{"drive_w", s.driveWatts},
                  {"alarm", s.alarm},
                  {"heatsink_c", s.temperature},
                  {"fan_pct", s.fanSpeed}};
  } else {
    j["board"] = nullptr;
  }
  return dump(j);
}

std::string Desk::history(double after) const {
  json t = json::array(), fwd = json::array(), refl = json::array(), swr = json::array(),
       t1 = json::array(), t2 = json::array(), fan = json::array();
  // The seven arrays run in parallel: index i of each belongs to one sample.
  for (const DeskSample& s : history_.samples()) {
    // The negated test skips samples at or before `after` and skips every sample when `after` is
    // NaN; the default -1 from install() returns all.
    if (!(s.t > after)) continue;
    t.push_back(s.t);
    fwd.push_back(s.fwdW);
    refl.push_back(s.reflW);
    swr.push_back(s.swr);
    t1.push_back(s.temp1C);
    t2.push_back(s.temp2C);
    fan.push_back(s.fanPct);
  }
  return dump({{"t", t},
               {"fwd_w", fwd},
               {"refl_w", refl},
               {"swr", swr},
               {"temp1_c", t1},
               {"temp2_c", t2},
               {"fan_pct", fan}});
}

std::string Desk::transcript(uint64_t after) const {
  json lines = json::array();
  // Line numbers start at 1, so after = 0 returns every line still kept; a client passes the last
  // n it saw to get only newer ones.
  for (const DeskLine& l : history_.linesAfter(after))
    lines.push_back({{"n", l.number}, {"sent", l.sent}, {"reply", l.reply}, {"crc_ok", l.crcOk}});
  return dump({{"lines", lines}});
}

Desk::Outcome Desk::buttons(int button, const std::string& body) {
  // The route admits up to three digits, so numbers such as 0 or 999 are refused here with 404.
  if (button < 1 || button > 6) return refuse(404, "the buttons are numbered 1 to 6");
  json j;
  std::string error;
  if (!parseControls(body, {"hold_ms", "pressed"}, j, error)) return refuse(400, error);
  // Exactly one of the two keys; giving both is refused.
  if (j.size() != 1) return refuse(400, "give either hold_ms or pressed");
  BenchGpio& gpio = bench_.gpio();
  if (j.contains("hold_ms")) {
    int64_t ms = 0;
    if (!wholeInRange(j["hold_ms"], 1, kMaxHoldMs, ms))
      return refuse(400, "hold_ms takes whole milliseconds from 1 to 60000");
    gpio.hold(button, ms);
  } else {
    if (!j["pressed"].is_boolean()) return refuse(400, "pressed takes true or false");
    // A press lets go by itself in the end, should the page never say so.
    if (j["pressed"].get<bool>())
      gpio.hold(button, kPressLimitMs);
    else
      gpio.release(button);
  }
  // The reply reads the GPIO model again, so it shows the level after this change.
  return {200, dump({{"button", button}, {"pressed", gpio.pressed(button)}})};
}

Desk::Outcome Desk::control(const std::string& what, const std::string& body) {
  json j;
  std::string error;
  if (what == "keyboard") {
    if (!parseControls(body, {"key"}, j, error)) return refuse(400, error);
    // A non-string key yields code -1 and falls into the same refusal as an unknown name.
    const int code = j["key"].is_string() ? BenchKeyboard::codeOf(j["key"].get<std::string>()) : -1;
    if (code < 0) return refuse(400, "key takes one of F1 F2 F3 F4 F10 F11 F12 PrintScreen");
    BenchKeyboard* keyboard = bench_.keyboard();
    if (keyboard == nullptr)
      return refuse(503, "the keyboard is not simulated (--no-sim keyboard)");
    if (!keyboard->tap(static_cast<uint16_t>(code)))
      return refuse(503, "the keyboard's FIFO takes no more events now");
    return {200, dump({{"key", j["key"]}})};
  }
  if (what == "transceiver") {
    if (!parseControls(body, {"frequency_hz", "transmit", "drive_w"}, j, error))
      return refuse(400, error);
    // All values are checked first, then the needed peers, then the changes, so a 400 or 503
    // leaves every peer untouched.
    int64_t hz = 0;
    double drive = 0;
    if (j.contains("frequency_hz") && !wholeInRange(j["frequency_hz"], 1, kMaxHz, hz))
      return refuse(400, "frequency_hz takes whole Hz from 1 to 99999999");
    if (j.contains("drive_w") && !inRange(j["drive_w"], 0.0, kMaxDriveW, drive))
      return refuse(400, "drive_w takes watts from 0 to 100");
    if (j.contains("transmit") && !j["transmit"].is_boolean())
      return refuse(400, "transmit takes true or false");
    TransceiverSimulator* trx = bench_.transceiver();
    // Peers are fetched once; any may be null when the bench runs without it.
    Ft817Simulator* radio = bench_.ft817();
    BoardSimulator* board = bench_.board();
    // The transceiver's carrier feeds the board unless the bench was
    // started with a fixed drive; then the desk feeds the board itself.
    const bool trxFeeds = carrierFromTransceiver();
    // Every peer the request needs is there before anything changes.
    if (j.contains("frequency_hz") && trx == nullptr && radio == nullptr)
      return refuse(503, "no transceiver is simulated (--no-sim transceiver)");
    // Transmit or drive needs the board only when the desk, not the transceiver, feeds it.
    if ((j.contains("transmit") || j.contains("drive_w")) && !trxFeeds && board == nullptr)
      return refuse(503, "the board is not simulated (--no-sim board)");
    if (j.contains("frequency_hz")) {
      // A frequency goes to both radio peers when both are simulated.
      if (trx != nullptr) trx->setFrequency(static_cast<uint32_t>(hz));
      if (radio != nullptr) radio->setFrequency(static_cast<uint32_t>(hz));
    }
    if (trxFeeds) {
      // trxFeeds implies trx is non-null; drive is sent in milliwatts, rounded, so 2.5 W becomes
      // 2500.
      if (j.contains("drive_w")) trx->setDrivePower(static_cast<int>(std::lround(drive * 1000)));
      if (j.contains("transmit")) trx->setTransmit(j["transmit"].get<bool>());
    } else if (board != nullptr && (j.contains("transmit") || j.contains("drive_w"))) {
      std::lock_guard<std::mutex> lock(m_);
      // The desk keeps drive and transmit apart: while transmit_ is false the board gets 0 W, and
      // the stored driveW_ is applied once transmit turns true. Example: {"drive_w": 10} with
      // transmit_ false stores 10 and drives 0 until {"transmit": true}.
      if (j.contains("drive_w")) driveW_ = drive;
      if (j.contains("transmit")) transmit_ = j["transmit"].get<bool>();
      board->board().setDrive(transmit_ ? driveW_ : 0.0);
    }
    // The reply is the full state() document rather than an echo of the request.
    return {200, state()};
  }
  if (what == "antenna") {
    if (!parseControls(body, {"name", "r_ohm", "x_ohm", "port"}, j, error))
      return refuse(400, error);
    // port defaults to 1 and is passed zero-based to the tuner.
    int64_t port = 1;
    if (j.contains("port") && !wholeInRange(j["port"], 1, TunerLoad::kPorts, port))
      return refuse(400, "port takes 1 to 3");
    AntennaPtr antenna;
    std::string label;
    if (j.contains("name")) {
      // name excludes r_ohm and x_ohm; a non-string or unknown name leaves antenna null and gets
      // the list of built-in names.
      if (j.contains("r_ohm") || j.contains("x_ohm"))
        return refuse(400, "give either name or r_ohm and x_ohm");
      if (j["name"].is_string()) {
        label = j["name"].get<std::string>();
        antenna = BuiltInAntenna(label);
      }
      if (antenna == nullptr) {
        std::string names;
        for (const std::string& n : BuiltInAntennaNames()) names += " " + n;
        return refuse(400, "name takes one of" + names);
      }
    } else {
      double r = 0, x = 0;
      if (!j.contains("r_ohm") || !j.contains("x_ohm"))
        return refuse(400, "give name, or both r_ohm and x_ohm");
      // inRange allows 0, so the extra test refuses a zero resistance.
      if (!inRange(j["r_ohm"], 0.0, kMaxOhm, r) || r <= 0.0)
        return refuse(400, "r_ohm takes ohms above 0, up to 100000");
      if (!inRange(j["x_ohm"], -kMaxOhm, kMaxOhm, x))
        return refuse(400, "x_ohm takes ohms from -100000 to 100000");
      antenna = fixedLoad({r, x});
      char text[64];
      // The label prints r and signed x, e.g. r 50 and x -25 give "50-25j ohm".
      std::snprintf(text, sizeof text, "%g%+gj ohm", r, x);
      label = text;
    }
    bench_.tuner().setAntenna(antenna, static_cast<int>(port - 1));
    {
      std::lock_guard<std::mutex> lock(m_);
      // Only port 1's antenna is mirrored in antenna_, which state() reports; other ports change
      // the tuner only.
      if (port == 1) antenna_ = label;
    }
    return {200, dump({{"antenna", label}, {"port", port}})};
  }
  if (what == "board") {
    if (!parseControls(body,
                       {"alarm", "silence", "bad_checksum", "refuse", "refusal", "only",
                        "clear_faults", "restart"},
                       j, error))
      return refuse(400, error);
    // Zero means not given, since every accepted value is at least 1.
    int64_t alarm = 0, silence = 0, badCrc = 0, refusals = 0;
    if (j.contains("alarm") && !wholeInRange(j["alarm"], 1, 255, alarm))
      return refuse(400, "alarm takes the error byte's bits, 1 to 255");
    // Each pair names a count and the local it fills; the pointer in the copied pair still writes
    // into that local.
    for (auto [key, out] : {std::pair<const char*, int64_t*>{"silence", &silence},
                            {"bad_checksum", &badCrc},
                            {"refuse", &refusals}}) {
      if (j.contains(key) && !wholeInRange(j[key], 1, kMaxFaultCount, *out))
        return refuse(400, std::string(key) + " takes a count of replies from 1 to 1000");
    }
    std::string refusal = "?", only;
    // refusal must be exactly one character, and find_first_of(...) == 0 requires it to be ?, ! or
    // &; it defaults to "?".
    if (j.contains("refusal") &&
        (!lineText(j["refusal"], 1, false, refusal) || refusal.find_first_of("?!&") != 0))
      return refuse(400, "refusal takes \"?\", \"!\" or \"&\"");
    if (j.contains("only") && (!lineText(j["only"], 2, false, only) || only.size() != 2))
      return refuse(400, "only takes a command's two letters, e.g. \"MT\"");
    for (const char* flag : {"clear_faults", "restart"})
      if (j.contains(flag) && !j[flag].is_boolean())
        return refuse(400, std::string(flag) + " takes true or false");
    BoardSimulator* board = bench_.board();
    if (board == nullptr) return refuse(503, "the board is not simulated (--no-sim board)");
    // Applied in this order: clear faults, restart, alarm, then one fault plan per kind in the
    // order silence, bad checksum, refusal.
    if (j.value("clear_faults", false)) board->clearFaults();
    if (j.value("restart", false)) board->board().restart();
    if (alarm != 0) board->board().raiseAlarm(static_cast<uint8_t>(alarm));
    // Every plan shares the same only and refusal settings; a count of 0, meaning the key was
    // absent, injects nothing.
    auto plan = [&](BoardFault kind, int64_t count) {
      if (count == 0) return;
      FaultPlan p;
      p.kind = kind;
      p.count = static_cast<int>(count);
      p.onlyCode = only;
      // Only the first character of refusal is used, which is its only character.
      p.refusal = refusal[0];
      board->injectFault(p);
    };
    plan(BoardFault::kSilence, silence);
    plan(BoardFault::kBadCrc, badCrc);
    plan(BoardFault::kRefuse, refusals);
    return {200, state()};
  }
  if (what == "heat") {
    if (!parseControls(body, {"ambient_c", "cpu_c"}, j, error)) return refuse(400, error);
    double ambient = 0, cpu = 0;
    if (j.contains("ambient_c") && !inRange(j["ambient_c"], -40.0, 80.0, ambient))
      return refuse(400, "ambient_c takes degrees C from -40 to 80");
    if (j.contains("cpu_c") && !inRange(j["cpu_c"], -40.0, 125.0, cpu))
      return refuse(400, "cpu_c takes degrees C from -40 to 125");
    // Only ambient_c needs the board; its 503 comes before any change, including cpu_c in the same
    // request.
    if (j.contains("ambient_c")) {
      BoardSimulator* board = bench_.board();
      if (board == nullptr) return refuse(503, "the board is not simulated (--no-sim board)");
      board->board().setAmbient(ambient);
      std::lock_guard<std::mutex> lock(m_);
      ambientC_ = ambient;
    }
    // Sets the CPU reading and keeps the GPU reading as it was.
    if (j.contains("cpu_c")) bench_.thermometer().set(cpu, bench_.thermometer().gpu());
    return {200, state()};
  }
  if (what == "network") {
    if (!parseControls(body, {"connection", "offer"}, j, error)) return refuse(400, error);
    std::string connection, offer;
    if (j.contains("connection") && !lineText(j["connection"], kMaxNetworkText, false, connection))
      return refuse(400, "connection takes one line of up to 40 printable characters");
    if (j.contains("offer") && !lineText(j["offer"], kMaxNetworkText, true, offer))
      return refuse(400, "offer takes \"MM.mmm BBB.bbb\" or nothing");
    // m_ is held across the services calls too, so two network requests apply and mirror their
    // texts in the same order.
    std::lock_guard<std::mutex> lock(m_);
    if (j.contains("connection")) {
      bench_.services().setConnection(connection);
      connection_ = connection;
    }
    if (j.contains("offer")) {
      bench_.services().setOffer(offer);
      offer_ = offer;
    }
    // The reply echoes the desk's copies, including a field this request left alone.
    return {200, dump({{"connection", connection_}, {"offer", offer_}})};
  }
  if (what == "usb_receiver") return usbReceiver(body);
  if (what == "sound") return sound(body);
  return refuse(404, "no control named \"" + PrintableBytes(what) + "\"");
}

// The sound card's source names, as the desk takes and shows them.
namespace {
// Index i is the value SoundShared::source takes for that name.
const char* const kSourceNames[] = {"silence", "tone", "voice"};
}

json Desk::audioState() const {
  const RemoteState& r = works_.remote;
  json j = {{"chunks_captured", r.audioChunksCaptured.load()},
            {"chunks_queued", r.audioChunksQueued.load()},
            {"periods_played", r.audioPeriodsPlayed.load()},
            {"underruns", r.audioUnderruns.load()},
            {"decode_errors", r.audioDecodeErrors.load()},
            {"refused", r.audioRefused.load()},
            {"playback_ready", r.playbackReady.load() == 1},
            {"play_started", r.playStarted.load() == 1},
            {"write_slot", r.playWriteSlot.load()},
            {"read_period", r.playReadPeriod.load()}};
  // card is null when there is no shared block or no card, while the remote counters above are
  // still reported.
  SoundShared* s = bench_.sound().shared();
  if (s == nullptr || !bench_.sound().cardPresent()) {
    j["card"] = nullptr;
    return j;
  }
  const int source = s->source.load();
  // A source outside 0 to 2 is shown as "?".
  j["card"] = {{"source", source >= 0 && source <= 2 ? kSourceNames[source] : "?"},
               {"tone_hz", s->toneHz.load()},
               {"level", s->level.load()},
               {"clicks", s->clicksMade.load()},
               {"capture_open", s->captureOpen.load() == 1},
               {"playback_open", s->playbackOpen.load() == 1},
               {"playback_running", s->playbackRunning.load() == 1},
               {"frames_captured", s->framesCaptured.load()},
               {"frames_played", s->framesPlayed.load()},
               {"capture_overruns", s->captureOverruns.load()},
               {"playback_underruns", s->playbackUnderruns.load()},
               {"recording", bench_.sound().recordingPath()},
               {"frames_recorded", s->framesRecorded.load()}};
  return j;
}

// The transceiver's audio on the sound card: {"source": "silence" | "tone"
// | "voice", "tone_hz": 50..20000, "level": 0..32767, "click": true}.
Desk::Outcome Desk::sound(const std::string& body) {
  json j;
  std::string error;
  if (!parseControls(body, {"source", "tone_hz", "level", "click"}, j, error))
    return refuse(400, error);
  SoundShared* s = bench_.sound().shared();
  if (s == nullptr || !bench_.sound().cardPresent())
    return refuse(503, "the bench has no sound card (its plugin was not found)");
  int source = -1;
  if (j.contains("source")) {
    for (int i = 0; i < 3; ++i)
      if (j["source"].is_string() && j["source"] == kSourceNames[i]) source = i;
    if (source < 0) return refuse(400, "source takes silence, tone or voice");
  }
  int64_t hz = 0, level = 0;
  if (j.contains("tone_hz") && !wholeInRange(j["tone_hz"], 50, 20000, hz))
    return refuse(400, "tone_hz takes whole Hz from 50 to 20000");
  if (j.contains("level") && !wholeInRange(j["level"], 0, 32767, level))
    return refuse(400, "level takes 0 to 32767");
  if (j.contains("click") && !j["click"].is_boolean())
    return refuse(400, "click takes true or false");
  // Only the fields the request named are changed.
  if (source >= 0) s->source = source;
  if (j.contains("tone_hz")) s->toneHz = static_cast<int32_t>(hz);
  if (j.contains("level")) s->level = static_cast<int32_t>(level);
  // Each accepted click adds one to clicksAsked.
  if (j.contains("click") && j["click"] == true) ++s->clicksAsked;
  // The reply is only the card object of audioState().
  return {200, audioState()["card"].dump()};
}

json Desk::usbReceiverState() const {
  UsbReceiver* rx = bench_.usbReceiver();
  // null in state() when the receiver is not simulated.
  if (rx == nullptr) return nullptr;
  const UsbReceiverStatus s = rx->status();
  json carriers = json::array();
  for (const UsbCarrier& c : s.carriers) carriers.push_back({{"hz", c.offsetHz}, {"dbfs", c.dbfs}});
  const RixUsb& u = rixUsb();
  return {{"plugged", s.plugged},
          {"streaming", s.streaming},
          {"in_flight", s.inFlight},
          {"completed", s.completed},
          {"failed", s.failed},
          {"faults_pending", s.pendingFaults},
          {"carriers", carriers},
          // What the controller's receiver thread counts.
          {"err_counter", u.err_counter.load()},
          {"spectra", u.spectra.load()}};
}

Desk::Outcome Desk::usbReceiver(const std::string& body) {
  json j;
  std::string error;
  if (!parseControls(body, {"carrier_hz", "carrier_dbfs", "plugged", "fail", "count"}, j, error))
    return refuse(400, error);
  double hz = 0, dbfs = 0;
  int64_t count = 1;
  // carrier_hz and carrier_dbfs come together or not at all: contains() on each must agree.
  if (j.contains("carrier_hz") != j.contains("carrier_dbfs"))
    return refuse(400, "a carrier takes both carrier_hz and carrier_dbfs");
  if (j.contains("carrier_hz") && !inRange(j["carrier_hz"], -80000.0, 80000.0, hz))
    return refuse(400, "carrier_hz takes Hz from the tuned frequency, -80000 to 80000");
  if (j.contains("carrier_dbfs") && !inRange(j["carrier_dbfs"], -140.0, 0.0, dbfs))
    return refuse(400, "carrier_dbfs takes dB below full scale, -140 to 0");
  if (j.contains("plugged") && !j["plugged"].is_boolean())
    return refuse(400, "plugged takes true or false");
  // Maps the fail names to the platform's USB transfer statuses.
  const std::map<std::string, plat::UsbTransferStatus> kinds = {
      {"timed_out", plat::kUsbTransferTimedOut},
      {"stalled", plat::kUsbTransferStall},
      {"overflow", plat::kUsbTransferOverflow}};
  if (j.contains("fail") &&
      (!j["fail"].is_string() || kinds.count(j["fail"].get<std::string>()) == 0))
    return refuse(400, "fail takes timed_out, stalled or overflow");
  // count is refused without fail; with fail alone, count stays 1, so {"fail": "stalled"} fails
  // one transfer.
  if (j.contains("count") &&
      (!j.contains("fail") || !wholeInRange(j["count"], 1, kMaxFaultCount, count)))
    return refuse(400, "count goes with fail and takes 1 to 1000 transfers");
  UsbReceiver* rx = bench_.usbReceiver();
  if (rx == nullptr) return refuse(503, "the USB receiver is not simulated (--no-sim usb)");
  if (j.contains("carrier_hz")) rx->addCarrier({hz, dbfs});
  if (j.contains("plugged")) rx->setPlugged(j["plugged"].get<bool>());
  if (j.contains("fail"))
    rx->failTransfers(kinds.at(j["fail"].get<std::string>()), static_cast<int>(count));
  return {200, dump(usbReceiverState())};
}

void Desk::install(httplib::Server& server) {
  // Every reply is JSON marked no-store, so browsers do not cache readings.
  auto reply = [](httplib::Response& res, const Outcome& o) {
    res.status = o.status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(o.body, "application/json");
  };
  server.Get("/api/state", [this, reply](const httplib::Request&, httplib::Response& res) {
    reply(res, {200, state()});
  });
  server.Get("/api/history", [this, reply](const httplib::Request& req, httplib::Response& res) {
    double after = -1.0;
    // Without after, -1 returns every sample; text strtod cannot read becomes 0.
    if (req.has_param("after")) after = std::strtod(req.get_param_value("after").c_str(), nullptr);
    reply(res, {200, history(after)});
  });
  server.Get("/api/transcript", [this, reply](const httplib::Request& req, httplib::Response& res) {
    uint64_t after = 0;
    // Unreadable text becomes 0, which returns every kept line.
    if (req.has_param("after"))
      after = std::strtoull(req.get_param_value("after").c_str(), nullptr, 10);
    reply(res, {200, transcript(after)});
  });
  server.Post(R"(/api/buttons/(\d{1,3}))",
              [this, reply](const httplib::Request& req, httplib::Response& res) {
                // atoi of up to three digits cannot overflow; buttons() refuses numbers outside 1
                // to 6.
                reply(res, buttons(std::atoi(req.matches[1].str().c_str()), req.body));
              });
  // Only lowercase letters and underscores match, so other names never reach control(); a path
  // such as /api/buttons/3 does not match this pattern at all.
  server.Post(R"(/api/([a-z_]{1,32}))",
              [this, reply](const httplib::Request& req, httplib::Response& res) {
                reply(res, control(req.matches[1].str(), req.body));
              });
}

}  // namespace sim
