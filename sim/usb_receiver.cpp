/*
 * Stands in for the receiver's USB stack, taking calls shaped like a libusb-style API on the plat
 * types, and synthesises its I/Q stream. Opaque handles carry no memory: the context and device
 * reference are this object, and a handle is a serial number. Hosts must open, have the kernel
 * driver detached, claim interface 0 and start the FIFO through controlTransfer before transfers
 * deliver samples. submitTransfer gives each transfer a due time, and handleEvents completes due,
 * cancelled or unplugged transfers under m_. It then runs their callbacks after unlocking.
 * changed_ wakes a waiting handleEvents whenever a submit, cancel or unplug alters what is due.
 */
#include "usb_receiver.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

#include "links/rix_usb.h"

namespace sim {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kFullScale = 2147483647.0;
constexpr int kBlockSamples = kRixTransferValues / 2;
// Samples the host may fall behind before the receiver's FIFO drops them.
constexpr auto kMaxLag = std::chrono::milliseconds(100);

// Wall time one block covers at kSampleRate; streaming transfers fall due this far apart.
const auto kBlock = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
    std::chrono::duration<double>(kBlockSamples / UsbReceiver::kSampleRate));

// Converts dBFS to a linear peak where 0 dBFS is full scale. For example -20 dBFS gives 0.1 of
// full scale, about 2.15e8.
double amplitude(double dbfs) { return std::pow(10.0, dbfs / 20.0) * kFullScale; }

void putLe32(uint8_t* b, uint32_t v) {
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
  b[2] = static_cast<uint8_t>(v >> 16);
  b[3] = static_cast<uint8_t>(v >> 24);
}

int32_t clampSample(double v) {
  // Rounds to nearest and saturates at the int32 limits, so a sum above full scale clips instead
  // of wrapping.
  return static_cast<int32_t>(std::clamp(std::lround(v), -2147483647L - 1, 2147483647L));
}

}  // namespace

UsbReceiver::UsbReceiver() : product_(kRixUsbProductRix) {
  // A band as it sounds at the tuned frequency: a strong station below,
  // two weaker ones above.
  addCarrier({-25000.0, -50.0});
  addCarrier({12000.0, -70.0});
  addCarrier({40000.0, -85.0});
}

UsbReceiver::~UsbReceiver() = default;

void UsbReceiver::setProduct(uint16_t product) {
  std::lock_guard<std::mutex> lock(m_);
  product_ = product;
}

// Calls that repeat the current state do nothing. Unplugging drops open, claim and streaming, and
// bumps handleSerial_ so every earlier handle fails handleValid. It also returns the kernel driver
// to active, as on a fresh plug. The notify lets a waiting handleEvents fail pending transfers
// with NoDevice.
void UsbReceiver::setPlugged(bool plugged) {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (plugged_ == plugged) return;
    plugged_ = plugged;
    if (!plugged) {
      open_ = claimed_ = streaming_ = false;
      ++handleSerial_;
      kernelDriver_ = true;
    }
  }
  changed_.notify_all();
}

void UsbReceiver::setKernelDriver(bool active) {
  std::lock_guard<std::mutex> lock(m_);
  kernelDriver_ = active;
}

void UsbReceiver::addCarrier(UsbCarrier carrier) {
  std::lock_guard<std::mutex> lock(m_);
  carriers_.push_back(carrier);
  // phases_ stays index-parallel to carriers_ so each tone keeps its own running phase across
  // blocks.
  phases_.push_back(0.0);
}

void UsbReceiver::clearCarriers() {
  std::lock_guard<std::mutex> lock(m_);
  carriers_.clear();
  phases_.clear();
}

void UsbReceiver::failTransfers(plat::UsbTransferStatus status, int count) {
  std::lock_guard<std::mutex> lock(m_);
  // Each queued status is consumed by one later completion, in order, in place of samples. A count
  // of 0 or below queues none.
  for (int i = 0; i < count; ++i) faults_.push_back(status);
}

void UsbReceiver::setTransmitting(std::function<bool()> transmitting) {
  std::lock_guard<std::mutex> lock(m_);
  transmitting_ = std::move(transmitting);
}

UsbReceiverStatus UsbReceiver::status() const {
  std::lock_guard<std::mutex> lock(m_);
  UsbReceiverStatus s;
  s.plugged = plugged_;
  s.open = open_;
  s.claimed = claimed_;
  s.streaming = streaming_;
  s.inFlight = static_cast<int>(pending_.size());
  s.completed = completed_;
  s.failed = failed_;
  s.pendingFaults = static_cast<int>(faults_.size());
  s.carriers = carriers_;
  return s;
}

std::vector<std::string> UsbReceiver::requests() const {
  std::lock_guard<std::mutex> lock(m_);
  return requests_;
}

bool UsbReceiver::handleValid(plat::UsbHandle* handle) const {
  // A handle is valid only while plugged and open, and only if it is the serial from the latest
  // open. Both unplug and reopen invalidate older handles.
  return plugged_ && open_ && reinterpret_cast<uintptr_t>(handle) == handleSerial_;
}

int UsbReceiver::init(plat::UsbContext** context) {
  *context = reinterpret_cast<plat::UsbContext*>(this);
  return plat::kUsbSuccess;
}

ssize_t UsbReceiver::getDeviceList(plat::UsbContext*, plat::UsbDeviceRef*** list) {
  std::lock_guard<std::mutex> lock(m_);
  // Two zeroed slots: at most one device (this object), and the list stays null-terminated.
  auto** l = new plat::UsbDeviceRef*[2]();
  ssize_t n = 0;
  if (plugged_) l[n++] = reinterpret_cast<plat::UsbDeviceRef*>(this);
  *list = l;
  return n;
}

void UsbReceiver::freeDeviceList(plat::UsbDeviceRef** list) { delete[] list; }

int UsbReceiver::getDeviceDescriptor(plat::UsbDeviceRef*, plat::UsbDescriptor* out) {
  std::lock_guard<std::mutex> lock(m_);
  *out = {kRixUsbVendor, product_};
  return plat::kUsbSuccess;
}

int UsbReceiver::open(plat::UsbDeviceRef*, plat::UsbHandle** handle) {
  std::lock_guard<std::mutex> lock(m_);
  if (!plugged_) return plat::kUsbErrorNoDevice;
  open_ = true;
  *handle = reinterpret_cast<plat::UsbHandle*>(++handleSerial_);
  return plat::kUsbSuccess;
}

void UsbReceiver::close(plat::UsbHandle* handle) {
  std::lock_guard<std::mutex> lock(m_);
  if (!handleValid(handle)) return;
  open_ = claimed_ = streaming_ = false;
}

int UsbReceiver::kernelDriverActive(plat::UsbHandle* handle, int interface) {
  std::lock_guard<std::mutex> lock(m_);
  if (!handleValid(handle)) return plat::kUsbErrorNoDevice;
  if (interface != 0) return plat::kUsbErrorNotFound;
  return kernelDriver_ ? 1 : 0;
}

int UsbReceiver::detachKernelDriver(plat::UsbHandle* handle, int interface) {
  std::lock_guard<std::mutex> lock(m_);
  if (!handleValid(handle)) return plat::kUsbErrorNoDevice;
  if (interface != 0) return plat::kUsbErrorNotFound;
  if (!kernelDriver_) return plat::kUsbErrorNotFound;
  kernelDriver_ = false;
  return plat::kUsbSuccess;
}

int UsbReceiver::claimInterface(plat::UsbHandle* handle, int interface) {
  std::lock_guard<std::mutex> lock(m_);
  if (!handleValid(handle)) return plat::kUsbErrorNoDevice;
  if (interface != 0) return plat::kUsbErrorNotFound;
  if (kernelDriver_) return plat::kUsbErrorBusy;
  claimed_ = true;
  return plat::kUsbSuccess;
}

int UsbReceiver::releaseInterface(plat::UsbHandle* handle, int interface) {
  std::lock_guard<std::mutex> lock(m_);
  if (!handleValid(handle)) return plat::kUsbErrorNoDevice;
  if (interface != 0 || !claimed_) return plat::kUsbErrorNotFound;
  claimed_ = false;
  return plat::kUsbSuccess;
}

int UsbReceiver::controlTransfer(plat::UsbHandle* handle, uint8_t requestType, uint8_t request,
                                 uint16_t value, uint16_t index, uint8_t* data, uint16_t length,
                                 unsigned) {
  std::lock_guard<std::mutex> lock(m_);
  if (!handleValid(handle)) return plat::kUsbErrorNoDevice;
  char text[40];
  // Every request on a valid handle is logged as hex request, value and index plus decimal length,
  // before its direction is checked.
  std::snprintf(text, sizeof text, "%02X %04X %04X %d", request, value, index, length);
  requests_.emplace_back(text);
  if (requestType != plat::kUsbVendorIn) return plat::kUsbErrorPipe;
  // The answer's bytes, cut to what the host asked for.
  auto answer = [&](const void* bytes, int n) {
    // Never copies more than the host's length. Example: a 4-byte float answer to a 2-byte request
    // returns only 2 bytes.
    n = std::min<int>(n, length);
    std::memcpy(data, bytes, static_cast<size_t>(n));
    return n;
  };
  auto answerFloat = [&](float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    uint8_t b[4];
    putLe32(b, bits);
    return answer(b, 4);
  };
  if (request == kRixReqDriverVersion) return answer(kDriverVersion, 2);
  if (request == kRixReqEeprom && index == kRixEepromIndex) {
    switch (value) {
      case kRixAddrHwVersion:
        return answer(kHwVersion, 2);
      case kRixAddrSerial: {
        char serial[kRixSerialBytes] = {};
        // The buffer starts zeroed and strncpy leaves its last byte alone, so the serial is always
        // terminated and zero-padded to kRixSerialBytes.
        std::strncpy(serial, kSerial, sizeof serial - 1);
        return answer(serial, kRixSerialBytes);
      }
      case kRixAddrGlobalOffset:
        return answerFloat(kGlobalOffset);
      case kRixAddrLpOffset:
        return answerFloat(kLpOffset);
      case kRixAddrAttOffset:
        return answerFloat(kAttOffset);
      default:
        return plat::kUsbErrorPipe;
    }
  }
  if (request == kRixReqFifo && length >= 1) {
    if (index == kRixFifoStop && value == 0) {
      streaming_ = false;
      data[0] = 0;
      return 1;
    }
    if (index == kRixFifoInit && value == 0) {
      data[0] = 0;
      return 1;
    }
    // Starting the stream schedules the first block one block period from now, not immediately.
    if (index == kRixFifoStop && value == 1) {
      streaming_ = true;
      nextBlock_ = Clock::now() + kBlock;
      data[0] = kRixSynAnswer;
      return 1;
    }
  }
  return plat::kUsbErrorPipe;
}

plat::UsbTransfer* UsbReceiver::allocTransfer() { return new plat::UsbTransfer; }

void UsbReceiver::freeTransfer(plat::UsbTransfer* transfer) {
  if (transfer == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(m_);
    // Removing the transfer before deleting it keeps handleEvents from touching freed memory.
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [&](const Pending& p) { return p.transfer == transfer; }),
                   pending_.end());
  }
  delete transfer;
}

int UsbReceiver::submitTransfer(plat::UsbTransfer* t) {
  std::lock_guard<std::mutex> lock(m_);
  if (!handleValid(t->handle)) return plat::kUsbErrorNoDevice;
  if (t->endpoint != kRixEndpoint || !claimed_) return plat::kUsbErrorInvalidParam;
  // A transfer already pending cannot be submitted twice.
  for (const Pending& p : pending_)
    if (p.transfer == t) return plat::kUsbErrorBusy;
  const Clock::time_point now = Clock::now();
  Clock::time_point due;
  if (streaming_) {
    // If the host has fallen more than kMaxLag behind, the schedule restarts at now, and the
    // missed blocks are lost as an overflowing FIFO would lose them. Example: nextBlock_ 250 ms in
    // the past becomes now.
    if (nextBlock_ < now - kMaxLag) nextBlock_ = now;
    due = nextBlock_;
    nextBlock_ += kBlock;
  } else {
    // Without streaming a transfer waits out its own timeout, then completes as timed out unless a
    // fault is queued.
    due = now + std::chrono::milliseconds(t->timeoutMs);
  }
  pending_.push_back({t, due});
  changed_.notify_all();
  return plat::kUsbSuccess;
}

int UsbReceiver::cancelTransfer(plat::UsbTransfer* t) {
  {
    std::lock_guard<std::mutex> lock(m_);
    auto it = std::find_if(pending_.begin(), pending_.end(),
                           [&](const Pending& p) { return p.transfer == t; });
    // A transfer can be cancelled once. It then completes as cancelled on the next handleEvents.
    if (it == pending_.end() || it->cancelled) return plat::kUsbErrorNotFound;
    it->cancelled = true;
  }
  changed_.notify_all();
  return plat::kUsbSuccess;
}

void UsbReceiver::fillSamples(plat::UsbTransfer* t) {
  const double noiseSigma = amplitude(kNoiseDbfs) / std::sqrt(4.0 / 3.0);
  struct Tone {
    std::complex<double> z, step;
    double amplitude;
  };
  std::vector<Tone> tones;
  auto addTone = [&](double hz, double dbfs, double& phase) {
    const double turns = hz / kSampleRate;
    tones.push_back(
        {std::polar(1.0, kTwoPi * phase), std::polar(1.0, kTwoPi * turns), amplitude(dbfs)});
    // The stored phase advances by one full block, so the next block continues each tone without a
    // jump.
    phase = std::fmod(phase + turns * kBlockSamples, 1.0);
  };
  for (size_t i = 0; i < carriers_.size(); ++i)
    addTone(carriers_[i].offsetHz, carriers_[i].dbfs, phases_[i]);
  // transmitting_ is called with m_ held, so it must not call back into this object's locked
  // methods.
  if (transmitting_ && transmitting_()) addTone(0.0, kOwnCarrierDbfs, ownPhase_);
  // Sums of four uniform values: close enough to Gaussian noise.
  auto noise = [&] {
    double sum = 0;
    for (int k = 0; k < 4; ++k) {
      noise_ ^= noise_ << 13;
      noise_ ^= noise_ >> 7;
      noise_ ^= noise_ << 17;
      // noise_ >> 11 divided by 2^52, minus 1, maps the xorshift state into one uniform term.
      sum += static_cast<double>(noise_ >> 11) / 4503599627370496.0 - 1.0;
    }
    return sum * noiseSigma;
  };
  // A buffer smaller than a block gets only as many whole 8-byte samples as fit.
  const int samples = std::min(kBlockSamples, t->length / 8);
  for (int i = 0; i < samples; ++i) {
    double re = noise(), im = noise();
    for (Tone& tone : tones) {
      re += tone.amplitude * tone.z.real();
      im += tone.amplitude * tone.z.imag();
      tone.z *= tone.step;
    }
    putLe32(t->buffer + 8 * i, static_cast<uint32_t>(clampSample(re)));
    putLe32(t->buffer + 8 * i + 4, static_cast<uint32_t>(clampSample(im)));
  }
  t->actualLength = samples * 8;
}

int UsbReceiver::handleEvents(plat::UsbContext*, int timeoutMs) {
  std::vector<plat::UsbTransfer*> done;
  {
    std::unique_lock<std::mutex> lock(m_);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // A transfer is finished when it is cancelled, the device is gone, or it is due. Finished
    // transfers take a queued fault first, then samples if streaming, else a timeout. The loop
    // sleeps until the earliest due time or the deadline, and returns as soon as at least one
    // transfer is done.
    for (;;) {
      const Clock::time_point now = Clock::now();
      Clock::time_point next = deadline;
      for (auto it = pending_.begin(); it != pending_.end();) {
        plat::UsbTransfer* t = it->transfer;
        if (!it->cancelled && plugged_ && it->due > now) {
          next = std::min(next, it->due);
          ++it;
          continue;
        }
        t->actualLength = 0;
        if (it->cancelled) {
          t->status = plat::kUsbTransferCancelled;
        } else if (!plugged_) {
          t->status = plat::kUsbTransferNoDevice;
        } else if (!faults_.empty()) {
          t->status = faults_.front();
          faults_.pop_front();
          // An overflow fault reports the whole buffer as filled.
          if (t->status == plat::kUsbTransferOverflow) t->actualLength = t->length;
        } else if (streaming_) {
          fillSamples(t);
          t->status = plat::kUsbTransferCompleted;
        } else {
          t->status = plat::kUsbTransferTimedOut;
        }
        // Completed transfers count toward completed_. Every other status, cancellation included,
        // counts toward failed_.
        ++(t->status == plat::kUsbTransferCompleted ? completed_ : failed_);
        done.push_back(t);
        it = pending_.erase(it);
      }
      if (!done.empty() || now >= deadline) break;
      changed_.wait_until(lock, next);
    }
  }
  // The callbacks run outside the lock: they submit again.
  for (plat::UsbTransfer* t : done)
    if (t->callback != nullptr) t->callback(t);
  return plat::kUsbSuccess;
}

}  // namespace sim
