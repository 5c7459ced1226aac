#include "platform/gpio_device.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace plat {

namespace {
std::atomic<GpioDevice*> installedDevice{nullptr};
}

GpioDevice& gpioDevice() {
  static RealGpioDevice real;
  GpioDevice* d = installedDevice.load(std::memory_order_acquire);
  return d != nullptr ? *d : real;
}

void installGpioDevice(GpioDevice* device) {
  installedDevice.store(device, std::memory_order_release);
}

RealGpioDevice::~RealGpioDevice() {
  if (base_ != nullptr) munmap(const_cast<uint32_t*>(base_), kGpioBlockBytes);
}

GpioDevice::Open RealGpioDevice::open(int& error) {
  if (base_ != nullptr) return Open::Ok;
  int fd = ::open("/dev/mem", O_RDWR | O_SYNC | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return Open::NoDevice;
  }
  void* p = mmap(nullptr, kGpioBlockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                 static_cast<off_t>(kGpioBlockAddress));
  // errno is taken before close can change it, and it is meaningful only when the mapping failed.
  // The mapping stays valid after the descriptor is closed.
  error = errno;
  ::close(fd);
  if (p == MAP_FAILED) return Open::NoMapping;
  base_ = static_cast<volatile uint32_t*>(p);
  return Open::Ok;
}

uint32_t RealGpioDevice::read(int word) {
  if (base_ == nullptr || word < 0 || word >= kGpioWords) return 0;
  return base_[word];
}

void RealGpioDevice::write(int word, uint32_t value) {
  if (base_ == nullptr || word < 0 || word >= kGpioWords) return;
  base_[word] = value;
}

void RealGpioDevice::delayUs(int us) {
  if (us <= 0) return;
  timespec ts{0, static_cast<long>(us) * 1000};
  // nanosleep leaves the time still to sleep in ts, so an interrupted sleep resumes only for what
  // is left.
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

}  // namespace plat
