// The temperature log: a record of temperatures and power every few seconds
// while the log runs, and one at every temperature alarm.
#include "protection/temp_log.h"

#include <ctime>

#include "core/works.h"
#include "platform/platform.h"
#include "protection/thermal.h"
#include "settings/opt_set_file.h"

namespace {

// 4096 counts of the current reading are 14.05 A.
constexpr float kAmpsPerCount = 14.05f / 4096.0f;

}  // namespace

std::string FormatTempLogRecord(Works& w, const std::string& dateTime, bool alarm) {
  // The supply voltage is the front-panel controller's reading for its
  // command 211.
  float volts = CalvTensVadcAmp(w, w.proc.tinyVamp);
  float amps = w.meas.rawCurrent * kAmpsPerCount;
  return dateTime + (isTransmitting(w.meas) ? ", 1," : ", 0,") +
         strprintf(
             "%04.01f,%04.01f,%02.01fW,%03.02f,%04.01fV,%04.01fA",
             static_cast<double>(w.meas.Temp1.load()), static_cast<double>(w.meas.Temp2.load()),
             static_cast<double>(w.meas.PwrFwd.load()), static_cast<double>(w.meas.SWR.load()),
             static_cast<double>(volts), static_cast<double>(amps)) +
         (alarm ? " -> protezione attiva\n" : "\n");
}

std::string wallClockText() {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char text[80];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

void LogTempFunction(Works& w, int mode) {
  switch (mode) {
    case -1:
      RemoveOptSetFile(kTempLogPath);
      break;
    case 0:
    case 1:
      AppendOptSetFile(kTempLogPath, FormatTempLogRecord(w, wallClockText(), mode == 1),
                       kTempLogHeader);
      break;
    default:
      logError("temperature log: mode %d unknown", mode);
      break;
  }
}

float CalvTensVadcAmp(Works& w, uint8_t raw) {
  float divider = w.board.boardPowerClass == '1' ? 348.0f : 118.0f;
  return static_cast<float>(raw) * 3.3f * divider / 255.0f / 18.0f;
}
