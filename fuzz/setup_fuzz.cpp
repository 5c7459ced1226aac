// The setup file reader over arbitrary bytes.
#include <cstdint>
#include <memory>

#include "core/works.h"
#include "fuzz_support.h"
#include "settings/setup_file.h"
#include "stand_in_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input is written as the setup file at the path readSetup is given.
  fuzz::WriteFile("/opt/set/setup.txt", data, size);
  // A fresh Works for each input, so nothing from an earlier input carries over.
  auto works = std::make_unique<Works>(sim::StandInServices());
  readSetup(*works);
  // The volatile read keeps the results in use.
  volatile int sink = works->op.antennaIdx + works->remote.TcpPort;
  (void)sink;
  return 0;
}
