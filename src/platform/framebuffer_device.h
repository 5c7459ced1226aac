// The seam to the display device: the few calls the framebuffer code makes
// on /dev/fb0. On the board they are the Linux framebuffer ioctls and a
// shared mapping; on the bench a memory surface stands in.
#pragma once

#include <linux/fb.h>

#include <cstddef>
#include <string>

namespace plat {

class FrameBufferDevice {
 public:
  virtual ~FrameBufferDevice() = default;

  // Opens the device read-write; false when it cannot.
  virtual bool open(const std::string& path) = 0;
  // FBIOGET_VSCREENINFO / FBIOPUT_VSCREENINFO; false on failure.
  virtual bool getVarScreenInfo(fb_var_screeninfo& info) = 0;
  virtual bool putVarScreenInfo(const fb_var_screeninfo& info) = 0;
  // Maps `bytes` of frame memory from offset 0, shared and read-write;
  // null on failure. The mapping lives until the process ends.
  virtual void* map(size_t bytes) = 0;
  virtual void close() = 0;
  // Told after a whole frame has been written to the mapped memory: bytes
  // [changedFrom, changedTo) of it may differ from the frame before, none
  // outside (an empty span: the same picture again).
  virtual void presented(const void* /*screen*/, size_t /*bytes*/, size_t /*changedFrom*/,
                         size_t /*changedTo*/) {}
};

// The display device of this process. Until one is installed, the real
// device at the (mapped) path is used.
FrameBufferDevice& frameBufferDevice();
void installFrameBufferDevice(FrameBufferDevice* device);

// /dev/fb0 through the kernel.
class RealFrameBufferDevice : public FrameBufferDevice {
 public:
  ~RealFrameBufferDevice() override;
  bool open(const std::string& path) override;
  bool getVarScreenInfo(fb_var_screeninfo& info) override;
  bool putVarScreenInfo(const fb_var_screeninfo& info) override;
  void* map(size_t bytes) override;
  void close() override;

 private:
  int fd_ = -1;
};

}  // namespace plat
