/*
 * Simulates the amplifier board behind the line. handle() parses one command against BoardState
 * and returns its reply. The telemetry path turns drive, gain, pads, load reflection and supply
 * voltage into watts and amps, and then into the counts of the "ST" reply. status() also compares
 * those counts with the "TS" limits and latches trips into the error byte and flags. An optional
 * heat model moves the two heat-sink temperatures by the clock time measured at each command and
 * drive change. Public methods take m_, and the *Locked helpers expect it held.
 */
#include "board/board_model.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// `n` decimal digits at `pos` of `s`, or -1.
long digitsAt(const std::string& s, size_t pos, size_t n) {
  // No sign is accepted, so -1 only ever means failure; e.g. digitsAt("SA", 2, 1) fails because 3
  // > 2.
  if (pos + n > s.size()) return -1;
  long v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (!isDigit(s[i])) return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// `n` hex digits (either case) at `pos`, or -1.
int64_t hexAt(const std::string& s, size_t pos, size_t n) {
  if (pos + n > s.size()) return -1;
  int64_t v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    int h = hexValue(s[i]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buf[128];
  va_list ap;
  va_start(ap, fmt);
  // Output longer than 127 characters would be cut; the longest reply formatted here, the status
  // with peak, is 36.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// Cuts or pads with zero bytes to exactly `size`, e.g. "ab" at 4 gives "ab\0\0".
std::string padded(const std::string& text, size_t size) {
  std::string out = text.substr(0, size);
  out.resize(size, '\0');
  return out;
}

}  // namespace

std::string CommandCode(const std::string& text) {
  auto letter = [](char c) { return c > 0x20 && c < 0x7F && c != ';'; };
  if (text.size() >= 2 && letter(text[0]) && letter(text[1])) return text.substr(0, 2);
  return "??";
}

std::array<std::string, 4> DefaultEeprom(BoardClass boardClass) {
  bool big = boardClass == BoardClass::k120W;
  return {padded(big ? "HFA120-0002417" : "HFA60-0001302", kEepromPageSize[0]),
          padded("Bench Amplifier Works", kEepromPageSize[1]),
          // region '0' (EU), power class, hardware version
          padded(std::string("0") + (big ? '1' : '0') + "HW2.01", kEepromPageSize[2]),
          padded("1.000000000", kEepromPageSize[3])};
}

// The board starts on a matched load (fixed SWR 1.0) with 12 dB gain, and 26 V supply for the 120
// W class or 13.8 V otherwise.
BoardModel::BoardModel(BoardClass boardClass)
    : load_(std::make_shared<FixedSwrLoad>(1.0)),
      gainDb_(12.0),
      supplyVolts_(boardClass == BoardClass::k120W ? 26.0 : 13.8) {
  state_.boardClass = boardClass;
  state_.version = "1.04.20";
  state_.eeprom = DefaultEeprom(boardClass);
  state_.multiplier = "1.000000000";
  powerOnLocked();
}

void BoardModel::powerOnLocked() {
  // `fresh` supplies the declared defaults. Fields not reset here survive a restart: version,
  // EEPROM, multiplier, test flags, restart count, drive, measured frequency and temperatures.
  BoardState fresh;
  BoardState& s = state_;
  s.pad3dB = s.pad2dB = s.bypass = false;
  s.antenna = fresh.antenna;
  s.inputAntenna = fresh.inputAntenna;
  s.tuneValue = 0;
  s.frequency = 0;
  s.freqSensIn = s.freqPeriod = 0;
  s.fanMode = s.fanSpeed = 0;
  s.thresholds = fresh.thresholds;
  s.protectionParams = fresh.protectionParams;
  s.genericMode = fresh.genericMode;
  s.general = fresh.general;
  s.relayByte = 0;
  s.protectionMode = false;
  s.resetArmed = false;
  s.alarm = 0;
  s.flags2 = 0;
}

std::string BoardModel::handle(const std::string& command) {
  std::lock_guard<std::mutex> lock(m_);
  // The heat of the time since the last command, with the power and fan
  // that were in force.
  followClockLocked();
  return handleLocked(command);
}

// Commands are recognised by their two letters; anything malformed is
// refused with '?' after the two letters, as the board does.
std::string BoardModel::handleLocked(const std::string& cmd) {
  std::string code = CommandCode(cmd);
  const std::string refused = code + "?;";
  // Every malformed command gets the code plus "?;", e.g. "SA5;" gives "SA?;". `body` drops the
  // ';' and `echo` keeps it.
  if (cmd.empty() || cmd.back() != ';') return refused;
  const std::string body = cmd.substr(0, cmd.size() - 1);
  const std::string echo = cmd;
  BoardState& s = state_;
  // Accepts exactly three characters ending in '0' or '1', e.g. "MP1" sets the field and echoes
  // "MP1;".
  auto flag = [&](bool& field) {
    if (body.size() != 3 || (body[2] != '0' && body[2] != '1')) return refused;
    field = body[2] == '1';
    return echo;
  };

  if (code == "VS") {
    if (body != "VSM") return refused;
    return "VSM" + s.version + ";";
  }
  if (code == "ST") return body == "ST" ? status() : refused;
  if (code == "FM") {
    if (body != "FM") return refused;
    // The first digit says whether a frequency was measured, e.g. 14074000 Hz gives
    // "FM100014074000;".
    return format("FM%c%011u;", s.measuredFrequency > 0 ? '1' : '0', s.measuredFrequency);
  }
  if (code == "SA") {
    long a = body.size() == 3 ? digitsAt(body, 2, 1) : -1;
    if (a < 1 || a > 3) return refused;
    s.antenna = static_cast<int>(a);
    return echo;
  }
  if (code == "FA") {
    long f = body.size() == 13 ? digitsAt(body, 2, 11) : -1;
    if (f < 0) return refused;
    s.frequency = static_cast<uint64_t>(f);
    return echo;
  }
  if (code == "MT") {
    if (body == "MT") return format("MT1%08X;", s.tuneValue);
    // A bare "MT;" queries. Setting needs '1' and eight hex digits in either case, and the reply
    // is upper case: "MT1000abc12;" answers "MT1000ABC12;".
    int64_t v = body.size() == 11 && body[2] == '1' ? hexAt(body, 3, 8) : -1;
    if (v < 0) return refused;
    s.tuneValue = static_cast<uint32_t>(v);
    return format("MT1%08X;", s.tuneValue);
  }
  if (code == "FS") {
    // One sensitivity digit and four period digits, e.g. "FS21000;" gives 2 and 1000.
    long sens = body.size() == 7 ? digitsAt(body, 2, 1) : -1;
    long period = body.size() == 7 ? digitsAt(body, 3, 4) : -1;
    if (sens < 0 || period < 0) return refused;
    s.freqSensIn = static_cast<int>(sens);
    s.freqPeriod = static_cast<int>(period);
    return echo;
  }
  if (code == "CP") {
    int64_t mask = body.size() == 6 ? hexAt(body, 2, 4) : -1;
    if (mask < 0) return refused;
    // Only the low byte of the mask clears alarm bits, e.g. "CP00FF;" clears them all.
    s.alarm &= static_cast<uint8_t>(~(mask & 0xFF));
    // The trip flags drop only when no alarm besides the restart bit remains.
    if ((s.alarm & ~kAlarmReset) == 0) s.flags2 &= static_cast<uint8_t>(~kFlag2Trip);
    return echo;
  }
  if (code == "AT") {
    if (body.size() != 4 || (body[2] != '0' && body[2] != '1') ||
        (body[3] != '0' && body[3] != '1'))
      return refused;
    s.pad3dB = body[2] == '1';
    s.pad2dB = body[3] == '1';
    return echo;
  }
  if (code == "MP") return flag(s.protectionMode);
  if (code == "AB") return flag(s.bypass);
  if (code == "AN") {
    long a = body.size() == 3 ? digitsAt(body, 2, 1) : -1;
    if (a < 0) return refused;
    s.inputAntenna = static_cast<int>(a);
    return echo;
  }
  if (code == "TS" || code == "PS") {
    // 18 characters are the two letters plus four 4-digit fields. Only "TS" values are limited to
    // kAdcMax.
    if (body.size() != 18) return refused;
    std::array<int, 4> v{};
    for (size_t i = 0; i < 4; ++i) {
      long d = digitsAt(body, 2 + 4 * i, 4);
      if (d < 0 || (code == "TS" && d > kAdcMax)) return refused;
      v[i] = static_cast<int>(d);
    }
    (code == "TS" ? s.thresholds : s.protectionParams) = v;
    return echo;
  }
  if (code == "FN") {
    // Needs mode 1 or 2 and 0 to 100 percent, e.g. "FN2075;" gives mode 2 at 75 %. A wrong size
    // yields -1 before body[2] is read.
    long speed = body.size() == 6 ? digitsAt(body, 3, 3) : -1;
    if (speed < 0 || speed > 100 || (body[2] != '1' && body[2] != '2')) return refused;
    s.fanMode = body[2] - '0';
    s.fanSpeed = static_cast<int>(speed);
    return echo;
  }
  if (code == "SF") {
    int64_t relays =
        body.size() == 9 && body.compare(0, 7, "SF30000") == 0 ? hexAt(body, 7, 2) : -1;
    if (relays < 0) return refused;
    s.relayByte = static_cast<uint8_t>(relays);
    return echo;
  }
  if (code == "MR") {
    bool restartNow = false;
    // "MR1;" restarts at once and "MR0;" only arms the reset; either way the reply is the echo.
    if (flag(restartNow) != echo) return refused;
    if (restartNow) {
      // The board answers first, then restarts.
      powerOnLocked();
      s.alarm = kAlarmReset;
      ++s.restarts;
    } else {
      s.resetArmed = true;
    }
    return echo;
  }
  if (code == "GM") {
    long a = body.size() == 10 ? digitsAt(body, 2, 4) : -1;
    long b = body.size() == 10 ? digitsAt(body, 6, 4) : -1;
    if (a < 0 || b < 0) return refused;
    s.genericMode = {static_cast<int>(a), static_cast<int>(b)};
    return echo;
  }
  if (code == "GS") {
    // A bare "GS;" queries. A new value of 1 to 10 printable non-space characters is padded with
    // '0', e.g. "GS12;" stores "1200000000".
    if (body.size() > 2) {
      std::string v = body.substr(2);
      if (v.size() > 10) return refused;
      for (char c : v)
        if (c < 0x21 || c > 0x7E) return refused;
      v.resize(10, '0');
      s.general = v;
    }
    return "GS" + s.general + ";";
  }
  if (code == "ER") {
    // The reply repeats "ER000n" and adds two upper-case hex digits per byte, e.g. 22 digits for
    // page 3's 11 bytes.
    long page = body.size() == 6 && body.compare(0, 5, "ER000") == 0 ? digitsAt(body, 5, 1) : -1;
    if (page < 0 || page > 3) return refused;
    std::string out = body;
    for (unsigned char b : s.eeprom[static_cast<size_t>(page)]) {
      out += kHexUpper[b >> 4];
      out += kHexUpper[b & 0x0F];
    }
    return out + ";";
  }
  if (code == "CM") {
    std::string v = body.substr(2);
    char* end = nullptr;
    // strtod must consume the whole text and the value must lie strictly between 0 and 2. The
    // character check also refuses forms like "1e0" or "+1". The value is stored as the text
    // received.
    double m = v.empty() ? -1.0 : std::strtod(v.c_str(), &end);
    if (v.empty() || end == nullptr || *end != '\0' || !(m > 0.0) || !(m < 2.0)) return refused;
    for (char c : v)
      if (!isDigit(c) && c != '.') return refused;
    s.multiplier = v;
    return echo;
  }
  return refused;
}

// The load at the RF frequency: the measured one, else the one last commanded.
double BoardModel::reflectionLocked() const {
  if (load_ == nullptr) return 0.0;
  const BoardState& s = state_;
  uint32_t f = s.measuredFrequency != 0 ? s.measuredFrequency : static_cast<uint32_t>(s.frequency);
  double rho = load_->reflection(s.tuneValue, f);
  // Kept in 0 .. 1; NaN fails the test and gives 0.
  if (!(rho >= 0.0)) return 0.0;  // also NaN
  return rho > 1.0 ? 1.0 : rho;
}

BoardReading BoardModel::readingLocked() const {
  const BoardState& s = state_;
  BoardReading r;
  r.amps = 0.1;  // bias off in receive
  if (s.driveWatts > 0.0) {
    r.inputWatts = s.driveWatts;
    // Both "AB1;" and a protection trip take the amplifier out of the line.
    bool amplifying = !s.bypass && (s.flags2 & kFlag2ProtectionBypass) == 0;
    if (amplifying) {
      double attDb = (s.pad3dB ? 3.0 : 0.0) + (s.pad2dB ? 2.0 : 0.0);
      // Example: on a 60 W board, 1 W of drive at 12 dB without pads gives 15.85 W linear;
      // saturation is 75 W, so forward is 75 x tanh(0.211) ≈ 15.6 W and amps ≈ 1 + 15.6 / 7.59 ≈
      // 3.06 A.
      double linear = s.driveWatts * std::pow(10.0, (gainDb_ - attDb) / 10.0);
      double saturation = 1.25 * powerRatingLocked();
      r.forwardWatts = saturation * std::tanh(linear / saturation);
      r.amps = 1.0 + r.forwardWatts / (0.55 * supplyVolts_);
    } else {
      r.forwardWatts = s.driveWatts;  // relays route the drive straight out
    }
    double rho = reflectionLocked();
    // Reflected power is forward times rho squared, so rho 1/3 (SWR 2) reflects a ninth.
    r.reflectedWatts = r.forwardWatts * rho * rho;
  }
  // What the supply gives and the antenna does not take heats the sinks;
  // reflected power comes back into the transistors.
  double heat = supplyVolts_ * r.amps - r.forwardWatts + r.reflectedWatts;
  r.dissipatedWatts = heat > 0.0 ? heat : 0.0;
  // The reflected detector also sees a little of the forward wave; the
  // controller takes it off again with kDir.
  double reflDetector = r.reflectedWatts - cal_.kDir * r.forwardWatts;
  r.rawPwrIn = PowerToCounts(r.inputWatts, cal_.offPwrIn, cal_.kPwrIn);
  r.rawFwd = PowerToCounts(r.forwardWatts, cal_.offFwd, cal_.kFwd);
  r.rawRefl = PowerToCounts(reflDetector, cal_.offRefl, cal_.kRefl);
  r.rawCurrent = CurrentToCounts(r.amps);
  r.rawTemp1 = TemperatureToCounts(s.temperature[0]);
  r.rawTemp2 = TemperatureToCounts(s.temperature[1]);
  r.rawPeak = PeakToCounts(r.forwardWatts, cal_.kFwd);
  return r;
}

void BoardModel::tripLocked(uint8_t bits) {
  state_.alarm |= bits;
  // The restart bit alone sets no trip flags.
  if ((bits & ~kAlarmReset) != 0) state_.flags2 |= kFlag2Trip;
}

void BoardModel::advanceHeatLocked(double seconds) {
  // Zero, negative or NaN steps are ignored, so a clock that runs backwards does nothing.
  if (!(seconds > 0.0)) return;
  BoardState& s = state_;
  double watts = readingLocked().dissipatedWatts;
  double fan = s.fanSpeed < 0 ? 0.0 : (s.fanSpeed > 100 ? 100.0 : s.fanSpeed);
  for (size_t i = 0; i < 2; ++i) {
    // At 100 % fan with the default gain 1.5, 0.9 K/W becomes 0.36 K/W.
    double rth = heat_.kelvinPerWatt[i] / (1.0 + heat_.fanGain * fan / 100.0);
    double target = heat_.ambient + watts * rth;
    // A zero or negative time constant makes the step jump straight to the target.
    double tau = heat_.tauSeconds[i] > 0.0 ? heat_.tauSeconds[i] : 1e-9;
    // The exact step of the first-order law: stable for any step length.
    s.temperature[i] += (target - s.temperature[i]) * (1.0 - std::exp(-seconds / tau));
  }
}

void BoardModel::followClockLocked() {
  if (!heatOn_ || !heatClock_) return;
  int64_t now = heatClock_();
  // Only differences matter, so the clock may have any origin; enableHeat() sets the first
  // reference.
  int64_t elapsed = now - heatClockLast_;
  heatClockLast_ = now;
  advanceHeatLocked(static_cast<double>(elapsed) / 1000.0);
}

std::string BoardModel::status() {
  BoardState& s = state_;
  BoardReading r = readingLocked();
  bool keyed = s.driveWatts > 0.0;
  // The check runs only while keyed and until the latch bit is set; after a trip no new bits are
  // added until "CP" clears the flags.
  if (autoProtection_ && keyed && (s.flags2 & kFlag2AlarmLatch) == 0) {
    uint8_t bits = 0;
    if (r.rawPwrIn > s.thresholds[0]) bits |= kAlarmInput;
    if (r.rawFwd > s.thresholds[1]) bits |= kAlarmForward;
    if (r.rawRefl > s.thresholds[2]) bits |= kAlarmReflected;
    if (r.rawCurrent > s.thresholds[3]) bits |= kAlarmCurrent;
    if (bits != 0) tripLocked(bits);
  }
  // The pads and the test bits together fit one hex digit.
  int flags1 =
      (s.pad3dB ? kFlag1Pad3dB : 0) | (s.pad2dB ? kFlag1Pad2dB : 0) | (s.flags1Extra & kFlag1Extra);
  // Bit 3 shows the bypass relay, whether "AB1;" or a protection trip threw
  // it: the controller follows it after every status reply.
  int flags2 = (s.flags2 & kFlag2Trip) | (s.bypass ? kFlag2ProtectionBypass : 0) |
               (keyed ? kFlag2Transmitting : 0);
  // The error byte is sent low digit first, e.g. alarm 0x82 gives '2' then '8'.
  std::string out =
      format("ST%c%c%04d%04d%04d%04d%04d%04d%c%c%c", kHexUpper[flags1], kHexUpper[flags2],
             r.rawPwrIn, r.rawFwd, r.rawRefl, r.rawCurrent, r.rawTemp1, r.rawTemp2,
             kHexUpper[s.alarm & 0x0F], kHexUpper[s.alarm >> 4], kHexUpper[s.flags4 & 0x0F]);
  // Position 31 is a spare digit, always '0'; the peak reading follows.
  if (statusWithPeak_) out += format("0%04d", r.rawPeak);
  return out + ";";
}

BoardState BoardModel::state() const {
  std::lock_guard<std::mutex> lock(m_);
  BoardState s = state_;
  // Only the returned copy carries the SWR; state_.loadSwr stays as it was.
  s.loadSwr = SwrFromReflection(reflectionLocked());
  return s;
}

BoardReading BoardModel::reading() const {
  std::lock_guard<std::mutex> lock(m_);
  return readingLocked();
}

void BoardModel::setDrive(double watts) {
  std::lock_guard<std::mutex> lock(m_);
  followClockLocked();
  // The heat step runs first so the past interval uses the old drive. A negative drive becomes 0.
  state_.driveWatts = watts > 0.0 ? watts : 0.0;
}

void BoardModel::setGainDb(double db) {
  std::lock_guard<std::mutex> lock(m_);
  gainDb_ = db;
}

void BoardModel::setLoad(std::shared_ptr<const LoadModel> load) {
  std::lock_guard<std::mutex> lock(m_);
  load_ = std::move(load);
}

void BoardModel::setLoadSwr(double swr) { setLoad(std::make_shared<FixedSwrLoad>(swr)); }

void BoardModel::setMeasuredFrequency(uint32_t hz) {
  std::lock_guard<std::mutex> lock(m_);
  state_.measuredFrequency = hz;
}

void BoardModel::setTemperature(int sensor, double celsius) {
  std::lock_guard<std::mutex> lock(m_);
  // Any sensor other than 0 or 1 is ignored.
  if (sensor == 0 || sensor == 1) state_.temperature[static_cast<size_t>(sensor)] = celsius;
}

void BoardModel::enableHeat(const HeatParams& params, std::function<int64_t()> clockMs) {
  std::lock_guard<std::mutex> lock(m_);
  heatOn_ = true;
  heat_ = params;
  heatClock_ = std::move(clockMs);
  // Without a clock there is no reference, and only advanceHeat() moves the temperatures.
  if (heatClock_) heatClockLast_ = heatClock_();
}

void BoardModel::setAmbient(double celsius) {
  std::lock_guard<std::mutex> lock(m_);
  heat_.ambient = celsius;
}

void BoardModel::disableHeat() {
  std::lock_guard<std::mutex> lock(m_);
  heatOn_ = false;
  heatClock_ = nullptr;
}

void BoardModel::advanceHeat(double seconds) {
  std::lock_guard<std::mutex> lock(m_);
  // Does nothing while heat is off.
  if (heatOn_) advanceHeatLocked(seconds);
}

void BoardModel::setCalibration(const BoardCalibration& cal) {
  std::lock_guard<std::mutex> lock(m_);
  cal_ = cal;
}

void BoardModel::setSupplyVolts(double volts) {
  std::lock_guard<std::mutex> lock(m_);
  // Zero or negative voltages are ignored.
  if (volts > 0.0) supplyVolts_ = volts;
}

void BoardModel::setStatusWithPeak(bool on) {
  std::lock_guard<std::mutex> lock(m_);
  statusWithPeak_ = on;
}

void BoardModel::setAutoProtection(bool on) {
  std::lock_guard<std::mutex> lock(m_);
  autoProtection_ = on;
}

void BoardModel::setVersion(const std::string& version) {
  std::lock_guard<std::mutex> lock(m_);
  // Cut or padded with spaces to 7 characters, e.g. "1.5" gives "1.5    ".
  state_.version = version.substr(0, 7);
  state_.version.resize(7, ' ');
}

void BoardModel::setEepromPage(int page, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(m_);
  if (page < 0 || page > 3) return;
  // Pages outside 0 .. 3 are ignored.
  state_.eeprom[static_cast<size_t>(page)] = padded(bytes, kEepromPageSize[page]);
}

void BoardModel::raiseAlarm(uint8_t bits) {
  std::lock_guard<std::mutex> lock(m_);
  tripLocked(bits);
}

void BoardModel::setFlags(uint8_t flags1Extra, uint8_t flags4) {
  std::lock_guard<std::mutex> lock(m_);
  // Bits outside their fields are masked off, so the pads cannot be set here.
  state_.flags1Extra = flags1Extra & kFlag1Extra;
  state_.flags4 = flags4 & 0x0F;
}

void BoardModel::restart() {
  std::lock_guard<std::mutex> lock(m_);
  // The same power-on reset as "MR1;", without a reply.
  powerOnLocked();
  state_.alarm = kAlarmReset;
  ++state_.restarts;
}

}  // namespace sim
