// The fan-table reader over arbitrary bytes, and the fan decision over the
// table it builds: every speed chosen must be one of the table's rows.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "amplink/command_link.h"
#include "core/works.h"
#include "fuzz_support.h"
#include "protection/thermal.h"
#include "stand_in_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile(VentolaFilePath(kFanTableNormal), data, size);
  // The SSB table gets the second half, the DIG table is missing.
  fuzz::WriteFile(VentolaFilePath(kFanTableSSB), data + size / 2, size - size / 2);
  auto works = std::make_unique<Works>(sim::StandInServices());
  Works& w = *works;
  InitGlobalVar(w);
  for (int k = 0; k < kFanTables; ++k) ReadVentolaFile(w, k);
  for (const auto& table : w.thermal.tabVentola) {
    if (table.empty()) std::abort();
    for (const VentolaRow& r : table)
      if (!std::isfinite(r.temperature) || r.percent < 0 || r.percent > 100) std::abort();
  }
  if (w.thermal.tabVentola[kFanTableDIG] != w.thermal.tabVentola[kFanTableNormal]) std::abort();

  w.proc.loadDone = 1;
  w.thermal.FANmode = static_cast<uint8_t>(size % 3);
  const std::vector<VentolaRow>& table = w.thermal.tabVentola[w.thermal.FANmode];
  int rows = static_cast<int>(table.size());
  int queued = 0;
  for (float t = -20.0f; t < 130.0f; t += 0.7f) {
    w.meas.Temp1 = t;
    searchPercentVentola(w);
    int32_t state;
    while (PopCmdLinear(w, state)) ++queued;
    w.thermal.FanCmdPending = 0;
    if (std::isnan(SearchTemperatureFromVentola(w.thermal.FanSpeed, table.data(), rows)))
      std::abort();
  }
  volatile int sink = queued + w.thermal.FanSpeedPrev;
  (void)sink;
  return 0;
}
