#include "bench.h"

#include <cstdlib>
#include <cstring>

#include "core/controller.h"
#include "core/works.h"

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

Bench::~Bench() { plat::install(nullptr); }

int Bench::run(Works& works) {
  plat::install(platform_.get());
  return RunController(works);
}

}  // namespace sim
