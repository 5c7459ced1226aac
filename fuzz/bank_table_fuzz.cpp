// The band-table reader over arbitrary bytes. Whatever it reads, the table
// it keeps must write out as a file that reads back to the same table.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/works.h"
#include "fuzz_support.h"
#include "stand_in_services.h"
#include "station/band_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("/opt/set/antenna.txt", data, size);
  auto works = std::make_unique<Works>(sim::StandInServices());
  works->op.ModeWorkIdx = LoadTabConfig(*works, 0);
  std::string first = FormatBandFile(BandTableSnapshot(*works));
  fuzz::WriteFile("/opt/set/antenna_b1.txt", reinterpret_cast<const uint8_t*>(first.data()),
                  first.size());
  works->op.ModeWorkIdx = LoadTabConfig(*works, 1);
  if (FormatBandFile(BandTableSnapshot(*works)) != first) std::abort();
  works->op.Frequency = static_cast<int32_t>(size * 100000);
  volatile int sink = FindBandRow(*works, works->op.Frequency) + works->station.tabAntennaNum;
  (void)sink;
  return 0;
}
