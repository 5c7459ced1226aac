// hfamp-bench: the controller on simulated hardware.
#include <cstdio>
#include <memory>

#include "bench.h"
#include "core/works.h"

int main(int argc, char** argv) {
  sim::BenchOptions options;
  std::string error;
  if (!sim::ParseBenchOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "hfamp-bench: %s\n", error.c_str());
    std::fprintf(stderr,
                 "usage: hfamp-bench [--root DIR] [--speed N] [--http PORT] [--no-sim PEER]...\n"
                 "                   [--board-120w] [--trace-board]\n"
                 "                   [--antenna dipole20|dipole40|vertical|wire|50ohm]\n"
                 "                   [--drive WATTS] [--rf HZ] [--rix HZ] [--ft817 HZ]\n"
                 "                   [--lan TEXT] [--offer VERSIONS] [--getpack FILE] [--getpack2 FILE]\n");
    return 2;
  }
  sim::Bench bench(options);
  std::fprintf(stderr, "hfamp-bench: root %s\n", bench.platform().root().c_str());
  auto works = std::make_unique<Works>();
  return bench.run(*works);
}
