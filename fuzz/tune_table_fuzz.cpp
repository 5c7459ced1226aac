// The tune memory file reader over arbitrary bytes.
#include <cstdint>
#include <memory>

#include "core/works.h"
#include "fuzz_support.h"
#include "tuner/tune_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("/opt/set/atu_ant1.txt", data, size);
  static auto works = std::make_unique<Works>();
  LoadTabAtu(*works, 0, 0);
  volatile int sink = works->tunemem.tabAtu[0][0].L;
  (void)sink;
  return 0;
}
