/*
 * Provides temporary folders and a bench platform installed over one of them. TempFolder makes a
 * unique folder and removes it with all its contents. TestRoot prepares the bench's files there,
 * builds the platform and its GPIO model, and installs both globally. They are uninstalled in the
 * reverse order.
 */
#include "support/test_root.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string tmpl = (fs::temp_directory_path() / "hfamp-test-XXXXXX").string();
  // mkdtemp fills in the X's in place; on failure the test fails, but the object still gets a
  // root.
  if (mkdtemp(tmpl.data()) == nullptr) {
    // The template's own name still lies under the temporary folder.
    ADD_FAILURE() << "no temporary folder " << tmpl << ": " << std::strerror(errno);
    std::error_code ec;
    fs::create_directories(tmpl, ec);
  }
  root_ = tmpl;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void TempFolder::write(const std::string& p, const std::string& content) const {
  // Throws when the folders cannot be made.
  fs::create_directories(fs::path(path(p)).parent_path());
  std::ofstream out(path(p), std::ios::binary);
  out << content;
}

std::string TempFolder::read(const std::string& p) const {
  // A missing file reads as empty.
  std::ifstream in(path(p), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempFolder::exists(const std::string& p) const { return fs::exists(path(p)); }

TestRoot::TestRoot(double speed) {
  sim::PrepareRoot(root());
  platform_ = std::make_unique<sim::BenchPlatform>(root(), speed);
  platform_->setTraceToStderr(false);
  // From here on, the controller's platform calls go to this bench until the destructor.
  plat::install(platform_.get());
  gpio_ = sim::GpioOnBenchClock(*platform_, speed);
  plat::installGpioDevice(gpio_.get());
}

TestRoot::~TestRoot() {
  // Both are uninstalled before platform_ is reset, since gpio_ runs on its clock and both stay
  // reachable globally until then.
  plat::installGpioDevice(nullptr);
  plat::install(nullptr);
  platform_.reset();
}

bool TestRoot::traced(const std::string& part) {
  return platform_->traceText().find(part) != std::string::npos;
}

bool TestRoot::logged(const std::string& part, bool whole) {
  for (const std::string& line : platform_->logLines())
    if (whole ? line == part : line.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace testing_support
