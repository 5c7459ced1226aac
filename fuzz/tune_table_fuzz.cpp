// The tune memory file reader over arbitrary bytes. Whatever it keeps must
// be written out as a file that reads back to the same table.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/works.h"
#include "fuzz_support.h"
#include "stand_in_services.h"
#include "tuner/tune_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("/opt/set/atu_ant1.txt", data, size);
  static auto works = std::make_unique<Works>(sim::StandInServices());
  LoadTabAtu(*works, 0, 0);
  const TuneMemEntry* table = works->tunemem.tabAtu[0];
  std::vector<TuneMemEntry> first(table, table + kTuneSlots);
  SaveTabAtu(*works, 1, 0);
  LoadTabAtu(*works, 1, 0);
  // Only the entries that hold a tune are written.
  for (int i = 0; i < kTuneSlots; ++i) {
    if (table[i].present != first[i].present) std::abort();
    if (first[i].present != 0 &&
        (table[i].mode != first[i].mode || table[i].L != first[i].L || table[i].C != first[i].C))
      std::abort();
  }
  return 0;
}
