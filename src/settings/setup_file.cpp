/*
 * Loads, saves and logs the setup file of "Name: value" lines, all driven by one table of keys
 * that gives each key's place in the setup record, its default and its conversions to and from the
 * numeric copies held in works. readSetup resets everything through initSetup, then matches each
 * file line against the keys, stores its text and runs the key's read conversion. Only after the
 * whole file does it hold the limits, derive the audio frame counts, clamp the temperatures and
 * log the result. writeSetup first runs every write conversion so the record reflects works, then
 * writes all keys in table order. LoadNameRIXOLM reads the amplifier name from a file of its own.
 */
#include "settings/setup_file.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/defaults.h"
#include "core/works.h"
#include "platform/platform.h"
#include "settings/opt_set_file.h"
#include "settings/setup_limits.h"

namespace {

// A decimal integer as the board's C library reads it: leading blanks, a sign,
// digits; anything else ends the number; nothing read gives 0. Values beyond
// the range of int are held at its ends.
long parseLong(const char* s) {
  long v = std::strtol(s, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return v;
}

// A single digit and its character map onto each other: charValue('3') is 3 and asChar(3) is '3'.
int charValue(char c) { return c - '0'; }
char asChar(int v) { return static_cast<char>('0' + v); }

// Scaled values are written back rounded to the nearest step, so a value
// read from the file is written back unchanged (29 / 100 * 100 is 28.99...).
int scaledBack(double v, int scale) { return static_cast<int>(std::lround(v * scale)); }

// A number written into its fixed field is cut to the field, as any text.
template <size_t N>
void setNumber(char (&field)[N], int v) {
  copyText(field, std::to_string(v).c_str());
}

// Each key is one of three kinds: a one-character Flag field (flag set), a fixed character array
// (text and textSize set), or neither, for Passphrase, TcpPort, ChunkTime and BufferingTime, whose
// values reach their homes only through onRead.
struct Key {
  const char* name;
  // Where the value lives in the setup record, or null for the keys held
  // only in works.
  Flag SetupRecord::*flag;
  // Returns the start of the key's character array inside the given record; captureless lambdas
  // from TEXT convert to this plain function pointer.
  char* (*text)(SetupRecord&);
  // sizeof the array, room for the terminator included: store logs a cut as soon as a value's
  // length reaches it.
  size_t textSize;
  // The default the record takes when the key is missing, or KEPT for the
  // keys whose value is held in works: those keep what InitGlobalVar gave
  // them, and that is what a missing key is written back as.
  const char* def;
  // Numeric copy on reading, or null.
  void (*onRead)(Works&, const char* value);
  // Conversion of the numeric copy back into the record before writing.
  void (*onWrite)(Works&);
};

// #K turns the field name into the key name, so the name in the file always equals the record
// field it fills.
#define FLAG(K, DEF, RD, WR) \
  { #K, &SetupRecord::K, nullptr, 0, DEF, RD, WR }
#define TEXT(K, DEF, RD, WR)                                                                       \
  {                                                                                                \
#K, nullptr, [](SetupRecord & s) -> char* { return s.K; }, sizeof(SetupRecord::K), DEF, RD, WR \
  }
// A null default tells initSetup not to store anything, only to run onWrite so the field shows the
// value already in works.
#define KEPT nullptr
// Formats a works value as a decimal number into the key's text field; used just before writing.
#define SETNUM(K, EXPR) [](Works& w) { setNumber(w.setup->K, EXPR); }
// Writes a works value as one digit character into the key's flag field, e.g. 2 becomes '2'.
#define SETCHAR(K, EXPR) [](Works& w) { w.setup->K = asChar(EXPR); }

// Keys in the order writeSetup writes them.
const Key kKeys[] = {
    {"Passphrase", nullptr, nullptr, 0, KEPT,
     [](Works& w, const char* v) { copyText(w.remote.Passphrase, v); }, nullptr},
    FLAG(EnableKeyb, "1", nullptr, nullptr),
    FLAG(EnableSpi, "0", nullptr, nullptr),
    FLAG(EnableTouch, "0", nullptr, nullptr),
    FLAG(DelayedTouch, "0", nullptr, nullptr),
    FLAG(EnableGPIO, "1", nullptr, nullptr),
    FLAG(EnableRead, "0", nullptr, nullptr),
    FLAG(EnableWrite, "0", nullptr, nullptr),
    FLAG(EnableCAT, "0", nullptr, nullptr),
    FLAG(EnableLinear, "1", nullptr, nullptr),
    FLAG(EnableTime, "1", nullptr, nullptr),
    FLAG(WebSocket, "1", nullptr, nullptr),
    TEXT(Pitch, "2500", nullptr, nullptr),
    TEXT(Quality, "100", nullptr, nullptr),
    TEXT(AudioIn, kDefaultAudioIn, nullptr, nullptr),
    TEXT(InChannels, "2", nullptr, nullptr),
    TEXT(
        AudioCompress, KEPT,
        [](Works& w, const char* v) {
          // parseLong clamps to the int range, so the cast to int32_t keeps the value unchanged.
          w.remote.decCompress = static_cast<int32_t>(parseLong(v));
          // The encoder starts at the compression read from the file; initSetup sets the same copy
          // when the key is absent.
          w.remote.encBitrate = w.remote.decCompress.load();
        },
        SETNUM(AudioCompress, w.remote.decCompress)),
    TEXT(AudioOut, kDefaultAudioOut, nullptr, nullptr),
    TEXT(
        Server, kDefaultServer, [](Works& w, const char* v) { copyText(w.remote.serverAddr, v); },
        nullptr),
    {"TcpPort", nullptr, nullptr, 0, KEPT,
     [](Works& w, const char* v) { w.remote.TcpPort = static_cast<int16_t>(parseLong(v)); },
     nullptr},
    TEXT(CatPort, kDefaultCatPort, nullptr, nullptr),
    TEXT(SerPort, kDefaultSerPort, nullptr, nullptr),
    TEXT(LinPort, kDefaultLinPort, nullptr, nullptr),
    FLAG(
        NumAntenna, KEPT, [](Works& w, const char* v) { w.op.antennaIdx = charValue(v[0]) - 1; },
        SETCHAR(NumAntenna, w.op.antennaIdx + 1)),
    FLAG(
        EnablePwrPeak, KEPT,
        [](Works& w, const char* v) { w.ui.EnablePwrPeak = static_cast<uint8_t>(charValue(v[0])); },
        SETCHAR(EnablePwrPeak, w.ui.EnablePwrPeak)),
    FLAG(
        TempMode, KEPT,
        [](Works& w, const char* v) { w.thermal.TempMode = static_cast<uint8_t>(charValue(v[0])); },
        SETCHAR(TempMode, w.thermal.TempMode)),
    FLAG(
        FreqSensIn, KEPT,
        [](Works& w, const char* v) { w.tuner.FreqSensIn = static_cast<uint8_t>(charValue(v[0])); },
        SETCHAR(FreqSensIn, w.tuner.FreqSensIn)),
    TEXT(
        FreqPeriodTime, KEPT,
        [](Works& w, const char* v) {
          // A whole number in the file; SETNUM writes it back as the same decimal text.
          w.tuner.FreqPeriodTime = static_cast<int32_t>(parseLong(v));
        },
        SETNUM(FreqPeriodTime, w.tuner.FreqPeriodTime)),
    FLAG(
        AttenuatorTune, KEPT,
        [](Works& w, const char* v) {
          // Only the first character counts: "1" gives 1, which SETCHAR writes back as '1'.
          w.tuner.AttenuatorTune = static_cast<uint8_t>(charValue(v[0]));
        },
        SETCHAR(AttenuatorTune, w.tuner.AttenuatorTune)),
    TEXT(
        SWRescAutoTune, KEPT,
        [](Works& w, const char* v) {
          // Hundredths in the file: "150" gives 1.5f, and scaledBack(1.5f, 100) writes 150 again.
          w.tuner.SWRescAutoTune = static_cast<float>(parseLong(v) / 100.0);
        },
        SETNUM(SWRescAutoTune, scaledBack(w.tuner.SWRescAutoTune, 100))),
    FLAG(
        ViewTimeStr, KEPT,
        [](Works& w, const char* v) { w.ui.ViewTimeStr = static_cast<uint8_t>(charValue(v[0])); },
        SETCHAR(ViewTimeStr, w.ui.ViewTimeStr)),
    FLAG(
        ViewTemp, KEPT,
        [](Works& w, const char* v) { w.ui.ViewTemp = static_cast<uint8_t>(charValue(v[0])); },
        SETCHAR(ViewTemp, w.ui.ViewTemp)),
    TEXT(
        MaxTemperature, KEPT,
        [](Works& w, const char* v) {
          // Tenths of a degree: "455" gives 45.5; VerifyTemperature later holds it between 20 and
          // MaxTempAllowed.
          w.thermal.MaxTemperature = static_cast<float>(parseLong(v) / 10.0);
        },
        SETNUM(MaxTemperature, scaledBack(w.thermal.MaxTemperature, 10))),
    TEXT(
        MaxTemperature2, KEPT,
        [](Works& w, const char* v) {
          // Tenths as for MaxTemperature, bounded later by MaxTempAllowed2 instead.
          w.thermal.MaxTemperature2 = static_cast<float>(parseLong(v) / 10.0);
        },
        SETNUM(MaxTemperature2, scaledBack(w.thermal.MaxTemperature2, 10))),
    FLAG(
        AutoTuneMaxCicli, KEPT,
        [](Works& w, const char* v) { w.tuner.AutoTuneMaxCicli = charValue(v[0]); },
        SETCHAR(AutoTuneMaxCicli, w.tuner.AutoTuneMaxCicli)),
    FLAG(
        PowerUnits, KEPT,
        [](Works& w, const char* v) { w.ui.PowerUnits = static_cast<uint8_t>(charValue(v[0])); },
        SETCHAR(PowerUnits, w.ui.PowerUnits)),
    FLAG(
        SaveScreenIdx, KEPT, [](Works& w, const char* v) { w.ui.SaveScreenIdx = charValue(v[0]); },
        SETCHAR(SaveScreenIdx, w.ui.SaveScreenIdx)),
    FLAG(
        AutoTuneMode, KEPT,
        [](Works& w, const char* v) {
          // One digit, as the other flag keys held in works.
          w.tuner.AutoTuneMode = static_cast<uint8_t>(charValue(v[0]));
        },
        SETCHAR(AutoTuneMode, w.tuner.AutoTuneMode)),
    FLAG(
        EnableFFT, "0", [](Works& w, const char* v) { w.setup->EnableFFTlevel = v[0]; }, nullptr),
    TEXT(
        Divide, KEPT,
        [](Works& w, const char* v) { w.ui.Divide = static_cast<int32_t>(parseLong(v)); },
        SETNUM(Divide, w.ui.Divide)),
    TEXT(
        MaxTempAllowed, KEPT,
        [](Works& w, const char* v) {
          // Whole degrees; because VerifyTemperature runs after the whole file, this bound applies
          // wherever its line stands.
          w.thermal.MaxTempAllowed = static_cast<int32_t>(parseLong(v));
        },
        SETNUM(MaxTempAllowed, w.thermal.MaxTempAllowed)),
    TEXT(
        MaxTempAllowed2, KEPT,
        [](Works& w, const char* v) {
          // The bound for MaxTemperature2, likewise applied after the whole file is read.
          w.thermal.MaxTempAllowed2 = static_cast<int32_t>(parseLong(v));
        },
        SETNUM(MaxTempAllowed2, w.thermal.MaxTempAllowed2)),
    TEXT(
        PSpar1, KEPT,
        [](Works& w, const char* v) { w.thresh.PSpar1 = static_cast<int32_t>(parseLong(v)); },
        SETNUM(PSpar1, w.thresh.PSpar1)),
    TEXT(
        PSpar2, KEPT,
        [](Works& w, const char* v) { w.thresh.PSpar2 = static_cast<int32_t>(parseLong(v)); },
        SETNUM(PSpar2, w.thresh.PSpar2)),
    FLAG(
        Isteresi1, KEPT, [](Works& w, const char* v) { w.thermal.Isteresi1 = charValue(v[0]); },
        SETCHAR(Isteresi1, w.thermal.Isteresi1)),
    FLAG(
        Isteresi2, KEPT, [](Works& w, const char* v) { w.thermal.Isteresi2 = charValue(v[0]); },
        SETCHAR(Isteresi2, w.thermal.Isteresi2)),
    TEXT(
        PSpar3, KEPT,
        [](Works& w, const char* v) { w.thresh.PSpar3 = static_cast<int32_t>(parseLong(v)); },
        SETNUM(PSpar3, w.thresh.PSpar3)),
    TEXT(
        PSpar4, KEPT,
        [](Works& w, const char* v) { w.thresh.PSpar4 = static_cast<int32_t>(parseLong(v)); },
        SETNUM(PSpar4, w.thresh.PSpar4)),
    TEXT(
        OffsetPlot, KEPT,
        [](Works& w, const char* v) { w.ui.OffsetPlot = static_cast<double>(parseLong(v) / 10); },
        SETNUM(OffsetPlot, static_cast<int>(w.ui.OffsetPlot * 10))),
    TEXT(
        RefLevelPlot, KEPT,
        [](Works& w, const char* v) { w.ui.RefLevelPlot = static_cast<int32_t>(parseLong(v)); },
        SETNUM(RefLevelPlot, w.ui.RefLevelPlot)),
    TEXT(
        RefPosPlot, KEPT,
        [](Works& w, const char* v) { w.ui.RefPosPlot = static_cast<int32_t>(parseLong(v)); },
        SETNUM(RefPosPlot, w.ui.RefPosPlot)),
    TEXT(
        PointDivPlot, KEPT,
        [](Works& w, const char* v) { w.ui.PointDivPlot = static_cast<int32_t>(parseLong(v)); },
        SETNUM(PointDivPlot, w.ui.PointDivPlot)),
    TEXT(CatSerialPort, kDefaultCatSerialPort, nullptr, nullptr),
    TEXT(
        TUNEenabled, KEPT,
        [](Works& w, const char* v) { w.tuner.TUNEenabled = static_cast<int8_t>(parseLong(v)); },
        SETNUM(TUNEenabled, w.tuner.TUNEenabled)),
    TEXT(
        NumBanco, KEPT,
        [](Works& w, const char* v) { w.op.NumBanco = static_cast<int32_t>(parseLong(v)); },
        SETNUM(NumBanco, w.op.NumBanco)),
    TEXT(
        GMpar1, KEPT,
        [](Works& w, const char* v) { w.thresh.GMpar1 = static_cast<int32_t>(parseLong(v)); },
        SETNUM(GMpar1, w.thresh.GMpar1)),
    TEXT(
        GMpar2, KEPT,
        [](Works& w, const char* v) { w.thresh.GMpar2 = static_cast<int32_t>(parseLong(v)); },
        SETNUM(GMpar2, w.thresh.GMpar2)),
    TEXT(
        Peak_media, KEPT,
        [](Works& w, const char* v) { w.ui.fattoremedia = static_cast<int32_t>(parseLong(v)); },
        SETNUM(Peak_media, w.ui.fattoremedia)),
    TEXT(
        Peak_ValDec, KEPT,
        [](Works& w, const char* v) { w.ui.PeakDecrement = parseLong(v) / 10.0; },
        SETNUM(Peak_ValDec, scaledBack(w.ui.PeakDecrement, 10))),
    TEXT(
        Peak_TimeDec, KEPT,
        [](Works& w,
           const char* v) { w.ui.PeakDecrementTime = static_cast<int32_t>(parseLong(v)); },
        SETNUM(Peak_TimeDec, w.ui.PeakDecrementTime)),
    TEXT(
        Peak_Time, KEPT,
        [](Works& w, const char* v) { w.ui.TimerPeakSec = static_cast<int32_t>(parseLong(v)); },
        SETNUM(Peak_Time, w.ui.TimerPeakSec)),
    TEXT(
        MAXbank, KEPT,
        [](Works& w, const char* v) { w.op.MAXbank = static_cast<int32_t>(parseLong(v)); },
        SETNUM(MAXbank, w.op.MAXbank)),
    TEXT(
        BTN_longpress_Time, KEPT,
        [](Works& w, const char* v) { w.ui.TIME_LONG_PRESS = parseLong(v) / 10.0; },
        SETNUM(BTN_longpress_Time, scaledBack(w.ui.TIME_LONG_PRESS, 10))),
    FLAG(
        EnableDebug, KEPT,
        [](Works& w, const char* v) { w.ui.EnableDebug = static_cast<uint8_t>(charValue(v[0])); },
        SETCHAR(EnableDebug, w.ui.EnableDebug == 2 ? 0 : w.ui.EnableDebug.load())),
    FLAG(
        Enable1600, "1", [](Works& w, const char*) { w.setup->EnableFFTlevel = '1'; }, nullptr),
    FLAG(
        EnableLOGTemp, KEPT,
        [](Works& w,
           const char* v) { w.thermal.EnableLOGTemp = static_cast<uint8_t>(charValue(v[0])); },
        SETCHAR(EnableLOGTemp, w.thermal.EnableLOGTemp)),
    TEXT(
        AudioBuffers, KEPT,
        [](Works& w, const char* v) { w.remote.AudioBuffers = static_cast<int32_t>(parseLong(v)); },
        SETNUM(AudioBuffers, w.remote.AudioBuffers)),
    FLAG(AutoTuneTipo, "0", nullptr, nullptr),
    TEXT(
        CPUTempVentola, KEPT,
        [](Works& w,
           const char* v) { w.thermal.CPUTempVentola = static_cast<int32_t>(parseLong(v)); },
        SETNUM(CPUTempVentola, w.thermal.CPUTempVentola)),
    TEXT(
        CPUPercVentola, KEPT,
        [](Works& w,
           const char* v) { w.thermal.CPUPercVentola = static_cast<int32_t>(parseLong(v)); },
        SETNUM(CPUPercVentola, w.thermal.CPUPercVentola)),
    {"ChunkTime", nullptr, nullptr, 0, "10.000000",
     [](Works& w, const char* v) { w.setup->setChunkTime(std::strtof(v, nullptr)); }, nullptr},
    {"BufferingTime", nullptr, nullptr, 0, "100.000000",
     [](Works& w, const char* v) { w.setup->setBufferingTime(std::strtof(v, nullptr)); }, nullptr},
    FLAG(
        FANmode, KEPT,
        [](Works& w, const char* v) { w.thermal.FANmode = static_cast<uint8_t>(charValue(v[0])); },
        SETCHAR(FANmode, w.thermal.FANmode)),
    FLAG(
        ViewType, KEPT, [](Works& w, const char* v) { w.ui.ViewType = charValue(v[0]); },
        SETCHAR(ViewType, w.ui.ViewType)),
    FLAG(
        ViewTX, KEPT, [](Works& w, const char* v) { w.ui.ViewTX = charValue(v[0]); },
        SETCHAR(ViewTX, w.ui.ViewTX)),
};

#undef FLAG
#undef TEXT
#undef KEPT
#undef SETNUM
#undef SETCHAR

// readOrder's array is sized from this count, so it must cover every key.
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
// Adding or removing a key fails here until the count is changed as well.
static_assert(kKeyCount == 75);

// The read order: the write order with MaxTemperature2 tested after
// EnableLOGTemp.
const Key* readOrder(size_t i) {
  // Built once, on the first call, and shared by every later call.
  static const auto order = [] {
    // With one key taken out and put back in, n reaches exactly kKeyCount.
    std::array<const Key*, kKeyCount> o{};
    size_t n = 0;
    const Key* late = nullptr;
    for (const Key& k : kKeys) {
      // MaxTemperature2 stands before EnableLOGTemp in kKeys, so late is set by the time it is
      // inserted.
      if (std::strcmp(k.name, "MaxTemperature2") == 0) {
        late = &k;
        continue;
      }
      o[n++] = &k;
      if (std::strcmp(k.name, "EnableLOGTemp") == 0) o[n++] = late;
    }
    return o;
  }();
  // i must be below kKeyCount; nothing checks it.
  return order[i];
}

// The value as it stands in the record, for writing and logging.
std::string valueOf(const Works& w, const Key& k) {
  // A flag is written as its single character, e.g. '1'.
  if (k.flag != nullptr) return std::string(1, static_cast<char>(w.setup->*k.flag));
  // The text runs to the field's first NUL.
  if (k.text != nullptr) return std::string(k.text(*w.setup));
  // Only the four keys with neither a flag nor a text field reach this point.
  if (std::strcmp(k.name, "Passphrase") == 0) return w.remote.Passphrase;
  if (std::strcmp(k.name, "TcpPort") == 0) return std::to_string(w.remote.TcpPort.load());
  // "%f" gives six decimals, e.g. 10 becomes "10.000000", the same form as the ChunkTime default.
  if (std::strcmp(k.name, "ChunkTime") == 0) return strprintf("%f", w.setup->chunkTime());
  // Any key that is not one of the three above is BufferingTime.
  return strprintf("%f", w.setup->bufferingTime());
}

// Puts a value from the file (or a default) into the record.
void store(Works& w, const Key& k, const char* value) {
  // A flag keeps only the first character: "12" stores '1'; an empty value leaves the field as it
  // was.
  if (k.flag != nullptr) {
    if (value[0] != '\0') w.setup->*k.flag = value[0];
  } else if (k.text != nullptr) {
    char* field = k.text(*w.setup);
    // Over-long text is logged, then cut by copyBounded to what the field holds.
    if (std::strlen(value) >= k.textSize)
      logError("setup: value of %s longer than %zu characters, cut", k.name, k.textSize - 1);
    copyBounded(field, k.textSize, value);
  }
}

// The audio frames follow the two audio times read from the file: the frame
// count the chunk time, the buffering ratio the buffering time over the
// chunk time. A time not read leaves its value as it was.
void deriveAudioFrames(Works& w, bool chunkRead, bool bufferingRead) {
  // Neither time came from the file: the frame counts keep the values they already had.
  if (!chunkRead && !bufferingRead) return;
  float chunk = w.setup->chunkTime();
  float buffering = w.setup->bufferingTime();
  // !(chunk > 0) also rejects NaN; the two 1e6 limits keep the products below handed to int32_t
  // casts within range.
  if (!(chunk > 0.0f) || !std::isfinite(chunk) || !std::isfinite(buffering) ||
      chunk * 240 / 5 > 1e6f || buffering / chunk > 1e6f) {
    logError("setup: ChunkTime %f / BufferingTime %f unusable, audio frames unchanged", chunk,
             buffering);
    return;
  }
  if (chunkRead) {
    // Frames from the chunk time: 10 gives 10 * 240 / 5 = 480 for capture and playback alike.
    w.remote.captureFrames = static_cast<int32_t>(chunk * 240 / 5);
    w.remote.playbackFrames = w.remote.captureFrames.load();
  }
  // The ratio uses the chunk time in force, read or not: BufferingTime 100 over ChunkTime 10 gives
  // 10.
  if (bufferingRead) w.remote.bufferingRatio = static_cast<int32_t>(buffering / chunk);
}

// Walks the keys in write order; the named cases print the works copy, or both copies for Divide,
// instead of the record text alone.
void logSetup(Works& w) {
  for (const Key& k : kKeys) {
    std::string name = k.name;
    if (name == "Passphrase") {
      // Never in the clear: only whether one is set.
      logInfo("Passphrase: -%s-", w.remote.Passphrase[0] ? "********" : "");
    } else if (name == "AudioCompress") {
      logInfo("AudioCompress: -%d-", w.remote.decCompress.load());
    } else if (name == "TcpPort") {
      logInfo("TcpPort: -%d-", w.remote.TcpPort.load());
    } else if (name == "Divide") {
      logInfo("Divide: -%s- -%d-", w.setup->Divide, w.ui.Divide.load());
    } else if (name == "ChunkTime") {
      logInfo("ChunkTime: -%f-", w.setup->chunkTime());
    } else if (name == "BufferingTime") {
      logInfo("BufferingTime: -%f-", w.setup->bufferingTime());
    } else if (name == "TUNEenabled") {
      logInfo("TUNEenabled: -%i-", w.tuner.TUNEenabled.load());
    } else if (name == "NumBanco") {
      logInfo("NumBanco: -%i-", w.op.NumBanco.load());
    } else if (k.flag != nullptr) {
      // A flag prints as its character, e.g. "EnableCAT: -0-".
      logInfo("%s: -%c-", k.name, static_cast<char>(w.setup->*k.flag));
    } else {
      logInfo("%s: -%s-", k.name, valueOf(w, k).c_str());
    }
  }
}
}  // namespace

// ChunkTime holds a float's raw bytes; memcpy reads them without alignment or aliasing trouble.
float SetupRecord::chunkTime() const {
  float v;
  std::memcpy(&v, ChunkTime, sizeof v);
  return v;
}
// Stores the float's bytes in the machine's own layout, which chunkTime reads back unchanged.
void SetupRecord::setChunkTime(float v) { std::memcpy(ChunkTime, &v, sizeof v); }
float SetupRecord::bufferingTime() const {
  float v;
  std::memcpy(&v, BufferingTime, sizeof v);
  return v;
}
void SetupRecord::setBufferingTime(float v) { std::memcpy(BufferingTime, &v, sizeof v); }

void initSetup(Works& w) {
  // Runs first so that onWrite below copies the values InitGlobalVar set.
  InitGlobalVar(w);
  SetupRecord& s = *w.setup;
  // Every byte not named below is '1'; the last is 0.
  std::memset(static_cast<void*>(&s), '1', sizeof s);
  // The final byte is zero, as the comment above says.
  s.terminator = 0;
  // A key missing from the file: the record takes the key's default as if
  // its line had been read; a key held in works keeps the value
  // InitGlobalVar gave it, and its field shows that value.
  for (const Key& k : kKeys) {
    // A default is applied exactly as a read line would be, through store and onRead; EnableFFT
    // sets EnableFFTlevel to '0', and Enable1600, further down, sets it to '1'.
    if (k.def != nullptr) {
      store(w, k, k.def);
      if (k.onRead != nullptr) k.onRead(w, k.def);
    } else if (k.onWrite != nullptr) {
      // A key held in works: its record field is formatted from works, e.g. antennaIdx 0 shows
      // NumAntenna as '1'.
      k.onWrite(w);
    }
  }
  // The encoder's rate is the compression in force, read or not.
  w.remote.encBitrate = w.remote.decCompress.load();
}

void readSetup(Works& w) {
  // A key absent from the file keeps the value initSetup gave it.
  initSetup(w);
  // ForEachLine overwrites this with the real outcome.
  FileRead outcome = FileRead::Read;
  bool chunkRead = false;
  bool bufferingRead = false;
  // Lines are cut at 99 characters before matching.
  ForEachLine(kSetupPath, 99, [&](const std::string& line) {
    for (size_t i = 0; i < kKeyCount; ++i) {
      const Key& k = *readOrder(i);
      // The key name must be followed by exactly ": "; "TcpPort:8000" matches no key and is
      // skipped.
      std::string prefix = std::string(k.name) + ": ";
      if (line.compare(0, prefix.size(), prefix) != 0) continue;
      const char* value = line.c_str() + prefix.size();
      store(w, k, value);
      // A flag key's conversion runs only on a non-empty value; the others run even on an empty
      // one, where parseLong gives 0, so "TcpPort: " sets the port to 0.
      if (k.onRead != nullptr && (k.flag == nullptr || value[0] != '\0')) k.onRead(w, value);
      // Records that the audio times came from the file, for deriveAudioFrames.
      chunkRead |= std::strcmp(k.name, "ChunkTime") == 0;
      bufferingRead |= std::strcmp(k.name, "BufferingTime") == 0;
      // A line sets at most one key; when a key appears on two lines, the later line wins.
      return;
    }
  }, &outcome);
  // No file: one is written from the defaults.
  if (outcome == FileRead::Missing) {
    trace("Init Setup! \n");
    writeSetup(w);
    logError("can't open /opt/set/setup.txt");
  } else if (outcome == FileRead::Unreadable) {
    // The operator's values are still in there: run on the defaults and
    // leave the file as it is (the reader has logged the cause).
    logError("can't open /opt/set/setup.txt");
  }
  HoldSetupLimits(w);
  // Runs after the whole file, so each frame count is derived from the final value of its time.
  deriveAudioFrames(w, chunkRead, bufferingRead);
  // Clamps only after every line is read, so the allowed maxima hold regardless of line order.
  VerifyTemperature(w);
  logSetup(w);
}

void writeSetup(Works& w) {
  // Brings every field held in works up to date before valueOf reads the record.
  for (const Key& k : kKeys)
    if (k.onWrite != nullptr) k.onWrite(w);
  std::string text;
  // One "Name: value" line per key in kKeys order, the very prefix readSetup matches.
  for (const Key& k : kKeys) text += std::string(k.name) + ": " + valueOf(w, k) + "\n";
  // The file holds the remote pass phrase: readable by its owner only.
  WriteOptSetFile(kSetupPath, text, 0600);
}

void VerifyTemperature(Works& w) {
  // The lower bound is applied first, so when MaxTempAllowed is below 20 the upper bound wins:
  // with 60 allowed, 75.0 becomes 60.0 and 15.0 becomes 20.0.
  if (w.thermal.MaxTemperature < 20.0f) w.thermal.MaxTemperature = 20.0f;
  if (w.thermal.MaxTemperature > static_cast<float>(w.thermal.MaxTempAllowed.load()))
    w.thermal.MaxTemperature = static_cast<float>(w.thermal.MaxTempAllowed.load());
  if (w.thermal.MaxTemperature2 < 20.0f) w.thermal.MaxTemperature2 = 20.0f;
  if (w.thermal.MaxTemperature2 > static_cast<float>(w.thermal.MaxTempAllowed2.load()))
    w.thermal.MaxTemperature2 = static_cast<float>(w.thermal.MaxTempAllowed2.load());
}

void LoadNameRIXOLM(Works& w) {
  // The board reads this with a 100-byte buffer and keeps the last line read,
  // line end included.
  std::string text;
  // Missing or unreadable: the name keeps whatever it held.
  if (ReadSettingsFile(kNamePath, text) != FileRead::Read) return;
  // In pieces of at most 99 characters, each ending at a line end.
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    // A line end belongs to its piece; the last piece of a file with no final line end runs to the
    // end.
    size_t len = end == std::string::npos ? text.size() - pos : end + 1 - pos;
    // A line of 150 characters without a line end becomes pieces of 99 and 51, and the name is the
    // last 51.
    len = std::min<size_t>(len, 99);
    copyBounded(w.proc.amplifierName, sizeof w.proc.amplifierName, text.substr(pos, len).c_str());
    pos += len;
  }
  // The name is printed as it stands, line end included.
  trace("************ NOME: %s\n", w.proc.amplifierName);
}
