// The bench's display: a memory surface behind the framebuffer seam, which
// keeps a copy of the last presented frame for the screen page.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/framebuffer_device.h"

namespace sim {

class BenchFrameBuffer : public plat::FrameBufferDevice {
 public:
  // Which device call fails, for tests of the failure paths.
  enum class Fail { None, Open, GetInfo, PutInfo, Map };

  explicit BenchFrameBuffer(uint32_t width = 800, uint32_t height = 480,
                            uint32_t bitsPerPixel = 32);

  bool open(const std::string& path) override;
  bool getVarScreenInfo(fb_var_screeninfo& info) override;
  bool putVarScreenInfo(const fb_var_screeninfo& info) override;
  void* map(size_t bytes) override;
  void close() override;
  void presented(const void* screen, size_t bytes, size_t changedFrom, size_t changedTo) override;

  void setFailure(Fail f) { fail_ = f; }
  // The screen information last written by the controller.
  fb_var_screeninfo lastPut() const;
  bool isOpen() const;

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t bitsPerPixel() const { return bpp_; }
  // A copy of the last presented frame (empty before the first one) and the
  // number of frames presented so far.
  std::vector<uint8_t> lastFrame(uint64_t* frameCount = nullptr) const;
  uint64_t frameCount() const;
  // Pictures: presented frames that differ from the one before (as the
  // present tells: the frames are not compared here). The last
  // picture with its number (0 before the first), and a wait until a picture
  // newer than `after` is presented or `timeout` passes; returns the number
  // of the last picture.
  std::vector<uint8_t> lastPicture(uint64_t* picture) const;
  uint64_t pictureCount() const;
  uint64_t awaitPicture(uint64_t after, std::chrono::milliseconds timeout) const;

 private:
  uint32_t width_, height_, bpp_;
  Fail fail_ = Fail::None;
  mutable std::mutex m_;
  bool open_ = false;
  fb_var_screeninfo info_{};
  fb_var_screeninfo put_{};
  // Every mapping stays valid for the life of the device.
  std::vector<std::unique_ptr<uint8_t[]>> surfaces_;
  std::vector<uint8_t> last_;
  uint64_t frames_ = 0;
  uint64_t pictures_ = 0;
  mutable std::condition_variable newPicture_;
};

}  // namespace sim
