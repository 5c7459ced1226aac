/*
 * Prints the thermometer's two readings in the "my_temp" layout and answers that tool on the bench
 * platform with them, whatever its arguments.
 */
#include "controller_thermometer.h"

#include <cstdio>

namespace sim {

std::string ControllerThermometer::output() const {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f\ntemp=%.1f'C\n", cpu(), gpu());
  return text;
}

void AnswerMyTemp(BenchPlatform& platform, std::shared_ptr<ControllerThermometer> thermometer) {
  platform.answer("my_temp", [thermometer](const std::string&) {
    return plat::ShellResult{0, thermometer->output()};
  });
}

}  // namespace sim
