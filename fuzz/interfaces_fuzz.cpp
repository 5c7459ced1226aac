// The interfaces file reader, its rewrite and the address splitter over
// arbitrary bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/works.h"
#include "fuzz_support.h"
#include "stand_in_services.h"
#include "system/network_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile(kInterfacesPath, data, size);
  auto works = std::make_unique<Works>(sim::StandInServices());
  ReadLanParam(works->sys);
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string out = RewriteInterfaces(text, works->sys);
  // Only option lines change, each into one line: the lines stay, a last
  // option line without its line feed gains one.
  auto lineFeeds = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
  if (lineFeeds(out) < lineFeeds(text) || lineFeeds(out) > lineFeeds(text) + 1) std::abort();

  AddrBytes bytes{};
  bool ok = SplitAddr(text, bytes);
  // An accepted address formats back to the same numbers.
  if (ok) {
    AddrBytes again{};
    if (!SplitAddr(SplitAddrInv(bytes), again)) std::abort();
    for (size_t i = 0; i < 4; ++i)
      if (again[i] != bytes[i]) std::abort();
  }
  return 0;
}
