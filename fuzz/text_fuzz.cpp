// Text: arbitrary bytes through the UTF-8 decoder, measured and drawn
// anywhere on the screen.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_framebuffer.h"
#include "display/font_table.h"
#include "display/framebuffer.h"
#include "display/text.h"
#include "fuzz_support.h"
#include "platform/framebuffer_device.h"

namespace {
FrameBuffer* display() {
  static FrameBuffer* fb = [] {
    static sim::BenchFrameBuffer device;
    namespace fs = std::filesystem;
    fs::path to = fuzz::Root() + kDejaVuSans;
    fs::create_directories(to.parent_path());
    std::error_code ec;
    fs::copy_file(kDejaVuSans, to, fs::copy_options::overwrite_existing, ec);
    TTFLoad(kDejaVuSans, 20, 8);
    plat::installFrameBufferDevice(&device);
    return fbInit();
  }();
  return fb;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FrameBuffer* fb = display();
  // The decoder over the raw bytes, NULs included.
  int32_t pos = 0;
  int valid = 0;
  uint32_t code = 0;
  uint32_t sum = 0;
  int steps = 0;
  while (utf8_get_next_char(data, int32_t(size), &pos, &valid, &code) == 1) {
    sum += code + uint32_t(valid);
    if (++steps > int(size)) __builtin_trap();  // every step consumes a byte
  }
  if (pos != int32_t(size)) __builtin_trap();
  // The first four bytes place the text, the rest is the text.
  if (size >= 4 && fb != nullptr) {
    int32_t x = int32_t(int16_t(data[0] | data[1] << 8));
    int32_t y = int32_t(int16_t(data[2] | data[3] << 8));
    std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
    putString(8, x, y, text.c_str(), 250, 150, 0, fb);
    sum += uint32_t(getStringSpace(8, text.c_str()));
  }
  volatile uint32_t sink = sum;
  (void)sink;
  return 0;
}
