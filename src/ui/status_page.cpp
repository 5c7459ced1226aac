/*
 * Draws the status page as rows of caption and value in white text, 22 pixels apart from y 110
 * down. Each value is formatted from the shared state: versions, board identity, power, frequency,
 * temperatures, network, link counters and amplifier supplies. ViewStatusInfo draws only while the
 * status overlay bit is set, and ViewStatusTX draws the TX badge on the meter views.
 */
#include "ui/status_page.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/works.h"
#include "display/framebuffer.h"
#include "display/text.h"
#include "protection/errors.h"
#include "protection/fan_control.h"
#include "protection/temp_log.h"

namespace {

constexpr int kCaptionX = 5;
constexpr int kValueX = 180;

void white(FrameBuffer* fb, int x, int y, const char* s) {
  putString(8, x, y, s, 255, 255, 255, fb);
}

void row(FrameBuffer* fb, int y, const char* caption, const char* value) {
  if (caption != nullptr) white(fb, kCaptionX, y, caption);
  white(fb, kValueX, y, value);
}

// These board fields hold the characters '0' or '1'; any other value shows "--".
const char* regionText(uint8_t r) { return r == '0' ? "EU" : r == '1' ? "USA" : "--"; }
const char* powerText(uint8_t p) { return p == '0' ? "60W" : p == '1' ? "120W" : "--"; }

void versionRow(Works& w, FrameBuffer* fb) {
  int sw[2], fw[2], hw[2];
  // The dot is searched for within 20 characters of the processor and firmware versions and within
  // 6 of the hardware version.
  VersionPair(w.proc.version, 20, sw[0], sw[1]);
  VersionPair(w.board.boardVersion.get().c_str(), 20, fw[0], fw[1]);
  VersionPair(w.board.HWver.get().c_str(), 6, hw[0], hw[1]);
  char s[128];
  std::snprintf(s, sizeof s, "SW ver. %i.%i, FW ver. %i.%i, HW ver. %i.%i", sw[0], sw[1], fw[0],
                fw[1], hw[0], hw[1]);
  row(fb, 110, "VERSION", s);
}

void temperatureRows(Works& w, FrameBuffer* fb) {
  const bool f = w.thermal.TempMode != 0;
  // Every temperature passes through t, so one TempMode check picks Celsius or Fahrenheit for all
  // of them.
  auto t = [f](float c) { return static_cast<double>(f ? ConversionCelsius_to_Fahrenheit(c) : c); };
  const double raw = w.meas.rawCurrent;
  // Scales the reading by 14.05 / 4096: 2048 gives 7.025 A.
  const double amps = raw / 4096.0 * 14.05;
  char s[160];
  std::snprintf(s, sizeof s,
                f ? "Current:%05.01fA (%05.01f), Tbrd:%04.02f°F, Thsk:%04.02f°F"
                  : "Current:%05.01fA (%05.01f), Tbrd:%04.02f°C, Thsk:%04.02f°C",
                amps, raw, t(w.meas.Temp1), t(w.meas.Temp2));
  row(fb, 198, "TEMPERATURE", s);
  std::snprintf(s, sizeof s, f ? "CPU:%4.01f°F, GPU:%4.01f°F" : "CPU:%2.01f°C, GPU:%2.01f°C",
                t(w.thermal.CPUTemp1), t(w.thermal.CPUTemp2));
  row(fb, 220, nullptr, s);
  std::snprintf(s, sizeof s,
                f ? "Set Point Alarm %4.01f°F, FAN: %i%%" : "Set Point Alarm %04.02f°C, FAN: %i%%",
                t(w.thermal.MaxTemperature), w.thermal.FanSpeed.load());
  row(fb, 242, nullptr, s);
}

void networkRows(Works& w, FrameBuffer* fb) {
  const SystemState& n = w.sys;
  char s[128];
  std::snprintf(s, sizeof s, "IP:%s, NetMask:%s ", n.IP.get().c_str(), n.NetMask.get().c_str());
  row(fb, 264, "LAN", s);
  std::snprintf(s, sizeof s, "Gateway:%s, DNS:%s ", n.Gateway.get().c_str(), n.DNS.get().c_str());
  row(fb, 286, nullptr, s);
}

}  // namespace

void VersionPair(const char* text, size_t limit, int& major, int& minor) {
  major = std::atoi(text);
  minor = 0;
  // strnlen bounds the search to limit characters, so a dot beyond them is ignored. Example:
  // "1.23" gives 1 and 23.
  const char* dot = static_cast<const char*>(std::memchr(text, '.', strnlen(text, limit)));
  if (dot != nullptr) minor = std::atoi(dot + 1);
}

void ViewStatusInfo(Works& w, const int32_t* p) {
  if ((w.ui.overlayFlags & kOverlayStatus) == 0) return;
  // Switching the data link on here makes the frequency row below show the operating frequency
  // instead of the measured one.
  if (w.setup->EnableRixLink == '0') {
    w.setup->EnableRixLink = '1';
    w.services.StartThreadRIX(w);
  }
  FrameBuffer* fb = w.proc.fbCtx;
  char s[160];
  versionRow(w, fb);
  std::snprintf(s, sizeof s, "%s (%s), TYPE: %s, MAXPOWER: %s", w.board.SerialNumber.get().c_str(),
                w.board.Company.get().c_str(), regionText(w.board.boardRegion),
                powerText(w.board.boardPowerClass));
  row(fb, 132, "SN", s);
  std::snprintf(s, sizeof s, "FWD:%02.01f, RFL:%02.01f , PW:%02.01f, SWR:%02.01f",
                double{w.meas.PwrFwd}, double{w.meas.PwrRefl}, double{w.meas.PwrInput},
                double{w.meas.SWR});
  row(fb, 154, "POWER", s);
  const long hz =
      w.setup->EnableRixLink == '1' ? w.op.Frequency.load() : w.meas.FreqMeasured.load();
  // parameters must hold at least four values; the fourth is shown in parentheses after the
  // frequency.
  std::snprintf(s, sizeof s, "%ldHz(%ld)", hz, static_cast<long>(p[3]));
  row(fb, 176, "FREQUENCY", s);
  temperatureRows(w, fb);
  networkRows(w, fb);
  std::snprintf(s, sizeof s, "State 0x%02x 0x%02x,ES:%d,ER:%d", unsigned{w.meas.stFlags1},
                unsigned{w.meas.stFlags2}, w.link.retryTotal.load(), w.link.retryFailures.load());
  row(fb, 308, "STATUS", s);
  row(fb, 330, nullptr, ExistError(w, kErrRixExtio) ? "No EXT IO data" : "EXT IO connected");
  std::snprintf(s, sizeof s, "ver. %x, V12: %02.01fV, V15: %02.01fV, Vamp: %02.01fV",
                unsigned{w.proc.tinyVersion}, double{CalvTensVadcAmp(w, w.proc.tinyV12)},
                double{CalvTensVadcAmp(w, w.proc.tinyV15)},
                double{CalvTensVadcAmp(w, w.proc.tinyVamp)});
  row(fb, 352, "AMPL", s);
  // The date-time shows only when the status screen itself is current.
  if (w.ui.currentScreen == kScreenStatus) white(fb, 320, 400, w.ui.dateTime.get().c_str());
}

void ViewStatusTX(Works& w) {
  // Drawn only on the meter views (below 4), with no overlay open, and while transmitting.
  if (w.ui.ViewType >= 4 || w.ui.overlayFlags != 0 || !isTransmitting(w.meas)) return;
  FrameBuffer* fb = w.proc.fbCtx;
  FillBox(375, 175, 430, 210, 250, 0, 0, fb, kTargetWork);
  putString(8, 390, 200, "TX", 255, 255, 255, fb);
}
