#include "bench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/controller.h"
#include "core/works.h"
#include "settings/setup_file.h"
#include "settings/setup_record.h"

namespace sim {

bool ParseBenchOptions(int argc, char** argv, BenchOptions& out, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= argc) {
        error = a + " needs a value";
        return false;
      }
      v = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--root") {
      if (!value(out.root)) return false;
    } else if (a == "--speed") {
      if (!value(v)) return false;
      out.speed = std::atof(v.c_str());
      if (!(out.speed > 0)) {
        error = "--speed takes a positive number";
        return false;
      }
    } else if (a == "--board-120w") {
      out.board120w = true;
    } else if (a == "--trace-board") {
      out.traceBoard = true;
    } else if (a == "--no-sim") {
      if (!value(v)) return false;
      out.noSim.insert(v);
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

Bench::Bench(BenchOptions options) : options_(std::move(options)) {
  PrepareRoot(options_.root);
  platform_ = std::make_unique<BenchPlatform>(options_.root, options_.speed);
}

Bench::~Bench() {
  stopSimulators();
  plat::install(nullptr);
}

std::string Bench::setupValue(const std::string& key, size_t maxLength,
                              const std::string& def) const {
  std::ifstream in(platform_->path(kSetupPath));
  std::string line;
  const std::string prefix = key + ": ";
  std::string value = def;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.compare(0, prefix.size(), prefix) == 0) value = line.substr(prefix.size(), maxLength);
  }
  return value;
}

void Bench::startSimulators(std::string* errors) {
  auto report = [&](const std::string& text) {
    if (errors != nullptr) *errors += text + "\n";
  };
  if (simulated("board") && board_ == nullptr) {
    std::string port = setupValue("LinPort", sizeof(SetupRecord::LinPort) - 1, "/dev/ttyAMA0");
    std::string where = platform_->path(port);
    auto board =
        std::make_unique<BoardSimulator>(options_.board120w ? BoardClass::k120W : BoardClass::k60W);
    board->setVerbose(options_.traceBoard);
    std::string error;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(where).parent_path(), ec);
    if (!board->start(&error) || !board->linkAt(where, &error)) {
      report("board: " + error);
    } else {
      board_ = std::move(board);
    }
  }
}

void Bench::stopSimulators() {
  if (board_ != nullptr) board_->stop();
  board_.reset();
}

int Bench::run(Works& works) {
  plat::install(platform_.get());
  std::string errors;
  startSimulators(&errors);
  if (!errors.empty()) std::fprintf(stderr, "hfamp-bench: %s", errors.c_str());
  int rc = RunController(works);
  stopSimulators();
  return rc;
}

}  // namespace sim
