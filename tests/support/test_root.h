// Temporary folders of the tests, and a bench platform under a fresh
// temporary root, installed for one test.
#pragma once

#include <memory>
#include <string>

#include "bench_platform.h"
#include "gpio_model.h"

namespace testing_support {

// A fresh empty folder under the system's temporary folder, removed with all
// it holds at the end: the one place the tests make temporary folders.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& root() const { return root_; }
  // The real path of `rel` ("/dev/ttyAMA0") under the folder.
  std::string path(const std::string& rel) const { return root_ + rel; }
  // Writes a file, making its folders.
  void write(const std::string& rel, const std::string& content) const;
  std::string read(const std::string& rel) const;
  bool exists(const std::string& rel) const;

 private:
  std::string root_;
};

// The folder holds the bench's files; amplifier paths ("/opt/set/...") are
// paths under it.
class TestRoot : public TempFolder {
 public:
  // `speed` divides every sleep of the controller.
  explicit TestRoot(double speed = 1000.0);
  ~TestRoot();

  sim::BenchPlatform& platform() { return *platform_; }
  // The GPIO block the controller finds: a register model on the root's
  // clock (never the machine's /dev/mem).
  sim::BenchGpio& gpio() { return *gpio_; }
  // Whether the controller's trace holds `part`.
  bool traced(const std::string& part);
  // Whether a line of the system log holds `part`; `whole` asks for the line.
  bool logged(const std::string& part, bool whole = false);

 private:
  std::unique_ptr<sim::BenchPlatform> platform_;
  std::unique_ptr<sim::BenchGpio> gpio_;
};

}  // namespace testing_support
