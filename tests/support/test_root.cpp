#include "support/test_root.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace fs = std::filesystem;

TestRoot::TestRoot(double speed) {
  std::string tmpl = (fs::temp_directory_path() / "hfamp-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  root_ = made != nullptr ? std::string(made) : tmpl;
  sim::PrepareRoot(root_);
  platform_ = std::make_unique<sim::BenchPlatform>(root_, speed);
  platform_->setTraceToStderr(false);
  plat::install(platform_.get());
}

TestRoot::~TestRoot() {
  plat::install(nullptr);
  platform_.reset();
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void TestRoot::write(const std::string& p, const std::string& content) const {
  fs::create_directories(fs::path(path(p)).parent_path());
  std::ofstream out(path(p), std::ios::binary);
  out << content;
}

std::string TestRoot::read(const std::string& p) const {
  std::ifstream in(path(p), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TestRoot::exists(const std::string& p) const { return fs::exists(path(p)); }

bool TestRoot::traced(const std::string& part) {
  return platform_->traceText().find(part) != std::string::npos;
}

bool TestRoot::logged(const std::string& part, bool whole) {
  for (const std::string& line : platform_->logLines())
    if (whole ? line == part : line.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace testing_support
