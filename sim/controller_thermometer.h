// The controller board's own temperatures, as its "my_temp" tool prints
// them: the processor temperature on the first line, then "temp=" and the
// graphics processor's reading on the second.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "bench_platform.h"

namespace sim {

class ControllerThermometer {
 public:
  void set(double cpu, double gpu) {
    cpu_ = cpu;
    gpu_ = gpu;
  }
  double cpu() const { return cpu_; }
  double gpu() const { return gpu_; }
  // What "my_temp" prints now.
  std::string output() const;

 private:
  std::atomic<double> cpu_{45.0};
  std::atomic<double> gpu_{45.0};
};

// Answers "my_temp" on `platform` from `thermometer`.
void AnswerMyTemp(BenchPlatform& platform, std::shared_ptr<ControllerThermometer> thermometer);

}  // namespace sim
