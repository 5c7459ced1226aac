// Screen pictures: arbitrary files loaded as the background.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "bench_framebuffer.h"
#include "core/works.h"
#include "display/framebuffer.h"
#include "display/png_image.h"
#include "fuzz_support.h"
#include "platform/framebuffer_device.h"
#include "stand_in_services.h"

namespace {
Works& works() {
  static std::unique_ptr<Works> w = [] {
    auto made = std::make_unique<Works>(sim::StandInServices());
    static sim::BenchFrameBuffer device;
    fuzz::Root();
    plat::installFrameBufferDevice(&device);
    made->proc.fbCtx = fbInit();
    copyText(made->ui.imageName, "fuzz");
    return made;
  }();
  return *w;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Works& w = works();
  fuzz::WriteFile("/pictures/fuzz.png", data, size);
  // Pictures are read from the working directory; the driver's own paths
  // are relative to the one it started in.
  char* cwd = getcwd(nullptr, 0);
  if (cwd != nullptr && chdir((fuzz::Root() + "/pictures").c_str()) == 0) {
    getPng(w, int(size % 2));
    if (chdir(cwd) != 0) __builtin_trap();
  }
  free(cwd);
  volatile uint8_t sink =
      w.proc.fbCtx != nullptr ? w.proc.fbCtx->back[size % w.proc.fbCtx->memSize] : 0;
  (void)sink;
  return 0;
}
