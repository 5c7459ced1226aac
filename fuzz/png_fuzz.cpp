// Screen pictures: arbitrary files loaded as the background.
#include <unistd.h>

#include <cstdint>
#include <memory>

#include "bench_framebuffer.h"
#include "core/works.h"
#include "display/framebuffer.h"
#include "display/png_image.h"
#include "fuzz_support.h"
#include "platform/framebuffer_device.h"

namespace {
Works& works() {
  static std::unique_ptr<Works> w = [] {
    auto made = std::make_unique<Works>();
    static sim::BenchFrameBuffer device;
    fuzz::Root();
    plat::installFrameBufferDevice(&device);
    made->fbCtx = fbInit();
    copyText(made->imageName, "fuzz");
    if (chdir((fuzz::Root() + "/pictures").c_str()) != 0) made->fbCtx = nullptr;
    return made;
  }();
  return *w;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Works& w = works();
  fuzz::WriteFile("/pictures/fuzz.png", data, size);
  getPng(w, size % 2);
  volatile uint8_t sink = w.fbCtx != nullptr ? w.fbCtx->back[size % w.fbCtx->memSize] : 0;
  (void)sink;
  return 0;
}
