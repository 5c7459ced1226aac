// A bench platform under a fresh temporary root, installed for one test.
#pragma once

#include <memory>
#include <string>

#include "bench_platform.h"

namespace testing_support {

class TestRoot {
 public:
  // `speed` divides every sleep of the controller.
  explicit TestRoot(double speed = 1000.0);
  ~TestRoot();
  TestRoot(const TestRoot&) = delete;
  TestRoot& operator=(const TestRoot&) = delete;

  sim::BenchPlatform& platform() { return *platform_; }
  const std::string& root() const { return root_; }
  // The real path of an amplifier path.
  std::string path(const std::string& amplifierPath) const { return root_ + amplifierPath; }
  void write(const std::string& amplifierPath, const std::string& content) const;
  std::string read(const std::string& amplifierPath) const;
  bool exists(const std::string& amplifierPath) const;
  // Whether the controller's trace holds `part`.
  bool traced(const std::string& part);
  // Whether a line of the system log holds `part`; `whole` asks for the line.
  bool logged(const std::string& part, bool whole = false);

 private:
  std::string root_;
  std::unique_ptr<sim::BenchPlatform> platform_;
};

}  // namespace testing_support
