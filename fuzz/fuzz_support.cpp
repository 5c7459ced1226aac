/*
 * Installs, on first use, one quiet bench platform under a per-process temporary folder; WriteFile
 * goes through Root, so that folder and platform exist before any fuzz bytes are written beneath
 * it.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "bench_platform.h"

namespace fuzz {

const std::string& Root() {
  static const std::string root = [] {
    std::string r =
        (std::filesystem::temp_directory_path() / ("hfamp-fuzz-" + std::to_string(getpid())))
            .string();
    sim::PrepareRoot(r);
    // Static, so the installed platform outlives this lambda for the rest of the process.
    static sim::BenchPlatform platform(r, 1000.0);
    platform.setQuiet(true);
    plat::install(&platform);
    return r;
  }();
  return root;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::string full = Root() + path;
  FILE* f = std::fopen(full.c_str(), "wb");
  // A path whose folder is missing writes nothing, silently.
  if (f == nullptr) return;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace fuzz
