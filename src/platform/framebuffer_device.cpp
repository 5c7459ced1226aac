/*
 * Chooses the process's display device and implements the real one over the kernel framebuffer.
 * frameBufferDevice returns an installed device when one is set, and otherwise a static real one.
 * RealFrameBufferDevice keeps one descriptor: open replaces it, close sets it to -1, and every
 * ioctl or mapping fails while it is -1.
 */
#include "platform/framebuffer_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>

namespace plat {

namespace {
std::atomic<FrameBufferDevice*> installedDevice{nullptr};
}

FrameBufferDevice& frameBufferDevice() {
  static RealFrameBufferDevice real;
  // Acquire pairs with the release in installFrameBufferDevice, so an installed device is seen
  // fully built.
  FrameBufferDevice* d = installedDevice.load(std::memory_order_acquire);
  return d != nullptr ? *d : real;
}

void installFrameBufferDevice(FrameBufferDevice* device) {
  installedDevice.store(device, std::memory_order_release);
}

RealFrameBufferDevice::~RealFrameBufferDevice() { close(); }

bool RealFrameBufferDevice::open(const std::string& path) {
  close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  return fd_ >= 0;
}

bool RealFrameBufferDevice::getVarScreenInfo(fb_var_screeninfo& info) {
  return fd_ >= 0 && ioctl(fd_, FBIOGET_VSCREENINFO, &info) == 0;
}

bool RealFrameBufferDevice::putVarScreenInfo(const fb_var_screeninfo& info) {
  // ioctl takes a non-const pointer, so the info goes through a local copy.
  fb_var_screeninfo copy = info;
  return fd_ >= 0 && ioctl(fd_, FBIOPUT_VSCREENINFO, &copy) == 0;
}

void* RealFrameBufferDevice::map(size_t bytes) {
  if (fd_ < 0) return nullptr;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void RealFrameBufferDevice::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace plat
