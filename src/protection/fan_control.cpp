// The fan decision after each status reply: the heat-sink curve with its
// hold-down, and the controller's own rule while the heat sink asks for no
// fan.
#include "protection/fan_control.h"

#include <algorithm>
#include <cmath>

#include "core/command_ring.h"
#include "core/works.h"
#include "platform/platform.h"
#include "protection/thermal.h"

namespace {

const std::vector<VentolaRow>& currentTable(Works& w) {
  int mode = w.thermal.FANmode;
  if (mode < 0 || mode >= kFanTables) mode = kFanTableNormal;
  return w.thermal.tabVentola[static_cast<size_t>(mode)];
}

// The heat-sink fan: rises at once with the temperature, falls only once
// the temperature is Isteresi2 below the step it came from.
void heatSinkRule(Works& w, const std::vector<VentolaRow>& table, float t) {
  int rows = static_cast<int>(table.size());
  int speed = FanPercentFor(table.data(), rows, t);
  w.thermal.FanSpeed = speed;
  int prev = w.thermal.FanSpeedPrev;
  bool force = w.thermal.FanForce != 0;
  if (speed == prev && !force) return;
  if (speed <= prev && !force) {
    float from = SearchTemperatureFromVentola(prev, table.data(), rows);
    if (!std::isnan(from) && t >= from - static_cast<float>(w.thermal.Isteresi2.load())) return;
  }
  // The link clears the flag once the command is on the line; a command the
  // ring refuses is tried again on the next reply.
  w.thermal.FanCmdPending = 1;
  if (!IncPNTIn_CMDLinear(kLinkFan, w)) {
    w.thermal.FanCmdPending = 0;
    return;
  }
  w.thermal.FanSpeedPrev = speed;
  if (speed == 0) w.thermal.FanCpuNow = 0;
  trace("--->1 VENTOLA: %d (%02.02f°C)\n", speed, static_cast<double>(t));
  w.thermal.FanForce = 0;
}

// The controller's own fan demand, switched on at CPUTempVentola and off
// below CPUTempVentola - Isteresi2.
void controllerRule(Works& w) {
  float tc = std::max(w.thermal.CPUTemp1.load(), w.thermal.CPUTemp2.load());
  float on = static_cast<float>(w.thermal.CPUTempVentola.load());
  int want = tc < on ? 0 : w.thermal.CPUPercVentola.load();
  w.thermal.FanCpu = want;
  int now = w.thermal.FanCpuNow;
  if (want == now) return;
  if (want < now && tc >= on - static_cast<float>(w.thermal.Isteresi2.load())) return;
  if (!IncPNTIn_CMDLinear(kLinkFanCpu, w)) return;
  w.thermal.FanCpuNow = want;
  trace("--->2 VENTOLA CPU: %d (%02.02f°C)\n", want, static_cast<double>(tc));
}

}  // namespace

void searchPercentVentola(Works& w) {
  float t = std::max(w.meas.Temp1.load(), w.meas.Temp2.load());
  const std::vector<VentolaRow>& table = currentTable(w);
  if (w.proc.loadDone == 0 || w.thermal.FanCmdPending != 0) return;
  if (table.empty()) return;  // never after start-up: the tables have rows
  heatSinkRule(w, table, t);
  if (w.thermal.FanSpeedPrev == 0) controllerRule(w);
}

float ConversionCelsius_to_Fahrenheit(float c) { return c * 9.0f / 5.0f + 32.0f; }
