// The filter-table reader and the USB filter-file check over arbitrary
// bytes. The table read must write out as a file that reads back the same.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/works.h"
#include "fuzz_support.h"
#include "stand_in_services.h"
#include "station/filter_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile(kFilterPath, data, size);
  auto works = std::make_unique<Works>(sim::StandInServices());
  LoadTabFiltri(*works);
  std::string first = FormatFilterFile(works->station.tabFiltri);
  fuzz::WriteFile(kFilterPath, reinterpret_cast<const uint8_t*>(first.data()), first.size());
  LoadTabFiltri(*works);
  if (FormatFilterFile(works->station.tabFiltri) != first) std::abort();
  works->op.Frequency = size > 0 ? static_cast<int32_t>(data[0]) * 250000 : 0;
  SelectFilterFromFreq(*works);

  fuzz::WriteFile("/mnt/fuzz.txt", data, size);
  int listed = ListFile_Filter(*works);
  int checked = VeryfyFilterFileUSB(*works);
  volatile int sink = works->thresh.relayByte + listed + checked;
  (void)sink;
  return 0;
}
