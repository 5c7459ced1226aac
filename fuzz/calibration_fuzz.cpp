// The calibration files over arbitrary bytes: the input up to the first NUL
// byte is the offsets file, the rest the calibration table.
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/works.h"
#include "fuzz_support.h"
#include "stand_in_services.h"
#include "station/calibration.h"
#include "station/thresholds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  size_t split = nul != nullptr ? static_cast<size_t>(nul - data) : size;
  fuzz::WriteFile("/opt/set/config_offset.txt", data, split);
  size_t rest = split < size ? size - split - 1 : 0;
  fuzz::WriteFile("/opt/set/config.txt", data + size - rest, rest);

  auto works = std::make_unique<Works>(sim::StandInServices());
  InitGlobalVar(*works);
  LoadConfigOffsetFile(*works);
  ReadConfigFile(*works);
  float sum = 0;
  for (int32_t f : {0, 1800000, 3600000, 7050000, 14070000, 29000000, -5}) {
    works->op.Frequency = f;
    for (int k = 0; k < 5; ++k) sum += SearchK(*works, k);
    SearchCambioSoglie_TS(*works);
  }
  volatile float sink = sum + static_cast<float>(works->thresh.TuneThreshold[0]);
  (void)sink;
  return 0;
}
