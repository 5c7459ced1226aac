#include "bench_framebuffer.h"

#include <algorithm>
#include <cstring>

namespace sim {

BenchFrameBuffer::BenchFrameBuffer(uint32_t width, uint32_t height, uint32_t bitsPerPixel)
    : width_(width), height_(height), bpp_(bitsPerPixel) {
  info_.xres = info_.xres_virtual = width;
  info_.yres = height;
  // Twice the visible height gives two pages, so an offset of `height` is a valid pan to the
  // second one.
  info_.yres_virtual = height * 2;
  info_.bits_per_pixel = bitsPerPixel;
  // Left panned to the second page, as a console may leave it.
  info_.yoffset = height;
}

// The path is ignored: there is only this one device.
bool BenchFrameBuffer::open(const std::string&) {
  std::lock_guard<std::mutex> lock(m_);
  if (fail_ == Fail::Open) return false;
  open_ = true;
  return true;
}

bool BenchFrameBuffer::getVarScreenInfo(fb_var_screeninfo& info) {
  std::lock_guard<std::mutex> lock(m_);
  if (!open_ || fail_ == Fail::GetInfo) return false;
  info = info_;
  return true;
}

// The whole request is kept for `lastPut`, but only the pan offsets change the reported
// information; a request for another resolution or depth leaves those unchanged.
bool BenchFrameBuffer::putVarScreenInfo(const fb_var_screeninfo& info) {
  std::lock_guard<std::mutex> lock(m_);
  if (!open_ || fail_ == Fail::PutInfo) return false;
  put_ = info;
  info_.xoffset = info.xoffset;
  info_.yoffset = info.yoffset;
  return true;
}

// Each call makes a new zeroed surface and keeps the earlier ones, so a pointer handed out before
// stays usable after a remap.
void* BenchFrameBuffer::map(size_t bytes) {
  std::lock_guard<std::mutex> lock(m_);
  if (!open_ || fail_ == Fail::Map) return nullptr;
  surfaces_.push_back(std::make_unique<uint8_t[]>(bytes));
  return surfaces_.back().get();
}

void BenchFrameBuffer::close() {
  std::lock_guard<std::mutex> lock(m_);
  open_ = false;
}

// For example, with an 800x480 32-bit frame (1536000 bytes), the first present copies it whole. A
// later present reporting bytes 4000 to 8000 as changed copies only that span. A present whose
// span is empty (from >= to) or runs past the frame only counts a frame.
void BenchFrameBuffer::presented(const void* screen, size_t bytes, size_t changedFrom,
                                 size_t changedTo) {
  const auto* begin = static_cast<const uint8_t*>(screen);
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(m_);
    ++frames_;
    // The display loop says which bytes changed: a frame that shows nothing
    // new is no new picture and wakes no page, and a new one is copied
    // only where it differs.
    if (last_.size() != bytes) {
      last_.assign(begin, begin + bytes);
      changed = true;
    } else if (changedFrom < changedTo && changedTo <= bytes) {
      std::copy(begin + changedFrom, begin + changedTo, last_.begin() + changedFrom);
      changed = true;
    }
    if (changed) ++pictures_;
  }
  // The notify comes after the lock is released, so a woken waiter does not block again on `m_`.
  if (changed) newPicture_.notify_all();
}

fb_var_screeninfo BenchFrameBuffer::lastPut() const {
  std::lock_guard<std::mutex> lock(m_);
  return put_;
}

bool BenchFrameBuffer::isOpen() const {
  std::lock_guard<std::mutex> lock(m_);
  return open_;
}

std::vector<uint8_t> BenchFrameBuffer::lastFrame(uint64_t* frameCount) const {
  std::lock_guard<std::mutex> lock(m_);
  if (frameCount != nullptr) *frameCount = frames_;
  return last_;
}

std::vector<uint8_t> BenchFrameBuffer::lastPicture(uint64_t* picture) const {
  std::lock_guard<std::mutex> lock(m_);
  *picture = pictures_;
  return last_;
}

uint64_t BenchFrameBuffer::pictureCount() const {
  std::lock_guard<std::mutex> lock(m_);
  return pictures_;
}

// A timeout just returns the current count; the caller sees it did not pass `after`.
uint64_t BenchFrameBuffer::awaitPicture(uint64_t after, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_);
  newPicture_.wait_for(lock, timeout, [&] { return pictures_ > after; });
  return pictures_;
}

uint64_t BenchFrameBuffer::frameCount() const {
  std::lock_guard<std::mutex> lock(m_);
  return frames_;
}

}  // namespace sim
