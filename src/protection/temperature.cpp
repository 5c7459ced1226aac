// Supervision of the two heat-sink sensors, and the controller's own
// temperature.
#include "protection/temperature.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "core/command_ring.h"
#include "core/works.h"
#include "platform/platform.h"
#include "protection/errors.h"
#include "protection/protection.h"
#include "protection/thermal.h"

void GestTemperatureFunction(Works& w, int alarmCode, int recoveryCode, int warningCode,
                             float temperature, float maximum) {
  // Until the board has first answered, its readings mean nothing.
  if (errorsInhibited(w.errors)) return;
  float band = maximum - static_cast<float>(w.thermal.Isteresi1.load());
  if (temperature > maximum) {
    if (ExistError(w, alarmCode)) return;
    DeleteErrore(w, warningCode);
    DeleteErrore(w, recoveryCode);
    AddErrore(w, alarmCode);
    AttivaDisattivaProtezione(w, 1);
    if (w.thermal.EnableLOGTemp == 1) {
      LogTempFunction(w, 1);
      // The next transmission starts a fresh log.
      w.meas.tempLogResetDone = 0;
    }
    IncPNTIn_CMDLinear(kLinkAmpOn, w);
    trace("!!!!  TEMP ALLARM: %02.02f (%i)\n", static_cast<double>(temperature), alarmCode);
  } else if (temperature < band) {
    if (ExistError(w, alarmCode)) {
      DeleteErrore(w, alarmCode);
      IncPNTIn_CMDLinear(kLinkAmpBypass, w);
      // The recovery code latches the protection until the operator resets.
      AddErrore(w, recoveryCode);
      trace("!!!! END TEMPERATURE ERROR (%i)\n", alarmCode);
    }
    if (ExistError(w, warningCode)) {
      DeleteErrore(w, warningCode);
      trace("!!!! WARNING: Warning Temperatura Rientrato!! (%i)\n", warningCode);
    }
  } else if (!ExistError(w, alarmCode) && !ExistError(w, warningCode)) {
    AddErrore(w, warningCode);
    trace("!!!! WARNING: Quasi in Temperatura!! (%i)\n", warningCode);
  }
}

namespace {

// A decimal number at the start of `text` (blanks allowed before it).
bool leadingNumber(const std::string& text, float& value) {
  const char* p = text.c_str();
  char* end = nullptr;
  float v = std::strtof(p, &end);
  if (end == p || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace

int ParseCPUTemp(Works& w, const std::string& output) {
  size_t nl = output.find('\n');
  std::string first = output.substr(0, nl);
  std::string second;
  if (nl != std::string::npos) {
    size_t end = output.find('\n', nl + 1);
    second = output.substr(nl + 1, end == std::string::npos ? std::string::npos : end - nl - 1);
  }
  int read = 0;
  float v = 0.0f;
  if (leadingNumber(first, v)) {
    w.thermal.CPUTemp1 = v;
    ++read;
  }
  // The second reading follows a five-character prefix such as "temp=".
  if (second.size() > 5 && leadingNumber(second.substr(5, 4), v)) {
    w.thermal.CPUTemp2 = v;
    ++read;
  }
  return read;
}

void ReadCPUTemp(Works& w) {
  plat::ShellResult r = runShell("my_temp");
  // Logged once per failure, not on every pass of the display loop.
  static std::atomic<bool> failing{false};
  if (r.status == -1) {
    if (!failing.exchange(true)) logError("my_temp cannot be started");
    return;
  }
  failing = false;
  ParseCPUTemp(w, r.output);
}
