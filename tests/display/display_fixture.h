// A display for the tests: the bench surface behind the framebuffer seam,
// opened with fbInit on a temporary root.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "bench_framebuffer.h"
#include "display/framebuffer.h"
#include "platform/framebuffer_device.h"
#include "support/test_root.h"

namespace display_test {

using Pixel = std::pair<int, int>;  // x, y
using PixelSet = std::set<Pixel>;

class Display {
 public:
  explicit Display(uint32_t width = 800, uint32_t height = 480, uint32_t bpp = 32)
      : device_(width, height, bpp) {
    plat::installFrameBufferDevice(&device_);
  }
  ~Display() {
    fbRelease(fb_);
    plat::installFrameBufferDevice(nullptr);
  }
  FrameBuffer* open() {
    fb_ = fbInit();
    if (fb_ != nullptr) {
      std::memset(fb_->work, 0, fb_->memSize);
      std::memset(fb_->back, 0, fb_->memSize);
    }
    return fb_;
  }
  sim::BenchFrameBuffer& device() { return device_; }

 private:
  sim::BenchFrameBuffer device_;
  FrameBuffer* fb_ = nullptr;
};

// The pixels of a buffer with any non-zero byte.
inline PixelSet LitPixels(const FrameBuffer* fb, const uint8_t* buf) {
  PixelSet out;
  for (uint32_t off = 0; off + fb->pixelSize <= fb->memSize; off += fb->pixelSize) {
    bool lit = false;
    for (uint32_t i = 0; i < fb->pixelSize; ++i) lit |= buf[off + i] != 0;
    if (lit) out.insert({int((off % fb->lineSize) / fb->pixelSize), int(off / fb->lineSize)});
  }
  return out;
}

inline std::string PixelsText(const PixelSet& s) {
  std::string t;
  for (const Pixel& p : s)
    t += "(" + std::to_string(p.first) + "," + std::to_string(p.second) + ")";
  return t;
}

}  // namespace display_test
