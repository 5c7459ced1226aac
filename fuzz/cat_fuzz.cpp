// The CAT links' input: the FT-817 reply decoder over arbitrary bytes and
// counts, and the relay's line collection over an arbitrary byte stream.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/works.h"
#include "fuzz_support.h"
#include "links/cat_ft817.h"
#include "links/cat_line.h"
#include "stand_in_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Root();
  static Works* works = [] {
    auto* w = new Works(sim::StandInServices());
    InitGlobalVar(*w);
    return w;
  }();
  Works& w = *works;

  // Every line handed on ends with ';' and is at most 200 bytes long.
  CatLineCollector lines;
  for (size_t i = 0; i < size; ++i) {
    if (!lines.feed(static_cast<char>(data[i]))) continue;
    int n = lines.count();
    if (n < 1 || n > kCatLineMax || lines.line()[n - 1] != ';') __builtin_trap();
  }

  // The reply as the FT-817 link holds it, exactly as long as it is; the
  // first byte says whether a request is out.
  if (size == 0) return 0;
  w.cat.lastCommandSent = (data[0] & 1) != 0 ? kCatReadFreqMode : 0;
  const int32_t before = w.trx.CatFrequency;
  std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
  DecodeCatSerialCmd(w, reinterpret_cast<const uint8_t*>(reply.data()),
                     static_cast<int>(reply.size()));
  int32_t after = w.trx.CatFrequency;
  if (after != before && (after < 0 || after > 999999990 || after % 10 != 0)) __builtin_trap();
  return 0;
}
