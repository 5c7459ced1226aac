/*
 * Builds a plain-text service summary from the shared Works state and writes it to the settings
 * file. FormatInfoFile takes the version and identity texts from the board, passing each through
 * utf8Line so that a stray byte cannot break the text. It then adds the live power, current,
 * temperature, fan and link-retry values. WrInfoFile stamps the summary with the wall-clock time
 * and hands it to WriteOptSetFile.
 */
#include "system/info_file.h"

#include "core/works.h"
#include "display/utf8.h"
#include "platform/platform.h"
#include "protection/fan_control.h"
#include "protection/temp_log.h"
#include "settings/opt_set_file.h"

namespace {

// 4096 counts of the current reading are 14.05 A.
constexpr double kAmpsPerCount = 14.05 / 4096.0;
// The degree sign in UTF-8.
constexpr const char* kDeg = "\xc2\xb0";

// A text from the board as one line of valid UTF-8: a byte that is not part
// of a valid character, and a control character, become '?'.
std::string utf8Line(const std::string& text) {
  std::string out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t pos = 0;
  int valid = 0;
  uint32_t code = 0;
  while (true) {
    int32_t start = pos;
    // A negative result ends the loop. Otherwise pos has moved past one step of the text, and
    // those bytes are copied whole when they are a valid printable character. An invalid sequence
    // or a control character adds a single '?', however many bytes pos moved.
    if (utf8_get_next_char(bytes, length, &pos, &valid, &code) < 0) break;
    if (valid != 0 && code >= 0x20 && code != 0x7f)
      out.append(text, static_cast<size_t>(start), static_cast<size_t>(pos - start));
    else
      out += '?';
  }
  return out;
}

// Region and power class arrive as ASCII digits, so any byte other than '0' or '1' prints as ---.
const char* typeText(uint8_t region) {
  if (region == '0') return "EU";
  if (region == '1') return "USA";
  return "---";  // the board has not answered
}

const char* powerText(uint8_t powerClass) {
  if (powerClass == '0') return "60W";
  if (powerClass == '1') return "120W";
  return "---";
}

double d(float v) { return static_cast<double>(v); }

}  // namespace

std::string FormatInfoFile(Works& w, const std::string& dateTime) {
  std::string s;
  s += strprintf("TIME: %s\n", utf8Line(dateTime).c_str());
  s += strprintf("SW ver. %s\nFW ver. %s\nHW ver. %s\n", utf8Line(w.proc.version).c_str(),
                 utf8Line(w.board.boardVersion.get()).c_str(),
                 utf8Line(w.board.HWver.get()).c_str());
  s += strprintf("Serial Number: %s \nCompany: %s\nTYPE: %s\nMAXPOWER: %s\n",
                 utf8Line(w.board.SerialNumber.get()).c_str(),
                 utf8Line(w.board.Company.get()).c_str(), typeText(w.board.boardRegion),
                 powerText(w.board.boardPowerClass));
  s += strprintf("FWD:%02.01f \nRFL:%02.01f \nPW:%02.01f \nSWR:%02.01f\n", d(w.meas.PwrFwd),
                 d(w.meas.PwrRefl), d(w.meas.PwrInput), d(w.meas.SWR));

  // The count and its amps are printed side by side: 2048 counts are 2048 * 14.05 / 4096 = 7.025
  // A, shown as 007.0A (2048.0).
  const double raw = d(w.meas.rawCurrent);
  const double amps = raw * kAmpsPerCount;
  float t1 = w.meas.Temp1, t2 = w.meas.Temp2;
  float cpu = w.thermal.CPUTemp1, gpu = w.thermal.CPUTemp2;
  float alarm = w.thermal.MaxTemperature;
  const int fan = w.thermal.FanSpeedSent;
  // TempMode 0 prints Celsius. Any other value converts every temperature, the alarm set point
  // included, to Fahrenheit. The CPU, GPU and alarm lines then drop to one decimal.
  if (w.thermal.TempMode == 0) {
    s += strprintf("Current:%05.01fA (%05.01f), Tbrd:%04.02f%sC, Thsk:%04.02f%sC\n", amps, raw,
                   d(t1), kDeg, d(t2), kDeg);
    s += strprintf("CPU:%2.01f%sC, GPU:%2.01f%sC\n", d(cpu), kDeg, d(gpu), kDeg);
    s += strprintf("Set Point Alarm %04.02f%sC, FAN: %i%% \n", d(alarm), kDeg, fan);
  } else {
    s += strprintf("Current:%05.01fA (%05.01f), Tbrd:%04.02f%sF, Thsk:%04.02f%sF\n", amps, raw,
                   d(ConversionCelsius_to_Fahrenheit(t1)), kDeg,
                   d(ConversionCelsius_to_Fahrenheit(t2)), kDeg);
    s += strprintf("CPU:%4.01f%sF, GPU:%4.01f%sF\n", d(ConversionCelsius_to_Fahrenheit(cpu)), kDeg,
                   d(ConversionCelsius_to_Fahrenheit(gpu)), kDeg);
    s += strprintf("Set Point Alarm %4.01f%sF, FAN: %i%% \n",
                   d(ConversionCelsius_to_Fahrenheit(alarm)), kDeg, fan);
  }
  // The two status bytes print in hex, followed by the link's total retries and failed retries.
  s += strprintf("State 0x%02x 0x%02x,ES:%d,ER:%d \n", w.meas.stFlags1.load(),
                 w.meas.stFlags2.load(), w.link.retryTotal.load(), w.link.retryFailures.load());
  // The front-panel controller's readings for its commands 208 (version),
  // 209, 210 and 211 (supply voltages).
  s +=
      strprintf("ver. %x, V12: %02.01fV, V15: %02.01fV, Vamp: %02.01fV\n", w.proc.tinyVersion.load(),
                d(CalvTensVadcAmp(w, w.proc.tinyV12)), d(CalvTensVadcAmp(w, w.proc.tinyV15)),
                d(CalvTensVadcAmp(w, w.proc.tinyVamp)));
  return s;
}

void WrInfoFile(Works& w) { WriteOptSetFile(kInfoFilePath, FormatInfoFile(w, wallClockText())); }
