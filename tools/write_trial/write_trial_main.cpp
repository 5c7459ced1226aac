// The writer of the kill-during-write trial: rewrites one file under
// /opt/set of a bench root for ever, in turn with two texts of different
// sizes, through the controller's own writer, until it is killed.
//
//   hfamp-write-trial ROOT
//
// It writes "ready" on standard output once the first write is done. A file
// read after the kill must be one of the two texts, whole.
#include <cstdio>
#include <string>

#include "bench_platform.h"
#include "settings/opt_set_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
    return 2;
  }
  sim::PrepareRoot(argv[1]);
  sim::BenchPlatform platform(argv[1]);
  plat::install(&platform);
  const std::string texts[2] = {std::string(200000, 'a') + "\n", std::string(300000, 'b') + "\n"};
  for (unsigned long n = 0;; ++n) {
    if (!WriteOptSetFile("/opt/set/setup.txt", texts[n % 2], 0600)) return 1;
    if (n == 0) {
      std::puts("ready");
      std::fflush(stdout);
    }
  }
}
