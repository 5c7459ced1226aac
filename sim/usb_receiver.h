// The transceiver's USB I/Q receiver, simulated behind the USB seam: one
// device of the receiver's maker on the bus, its control requests answered
// with its own calibration values, and once its stream is enabled, I/Q at
// 192000 complex samples a second in real time: a noise floor, a few
// carriers, and the transceiver's own carrier while it transmits.
//
// The desk adds carriers, unplugs the receiver, and makes transfers fail.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/usb_bus.h"

namespace sim {

struct UsbCarrier {
  double offsetHz = 0;  // from the tuned frequency, within +-80 kHz
  double dbfs = 0;      // level below the converter's full scale
};

struct UsbReceiverStatus {
  bool plugged = true;
  bool open = false;
  bool claimed = false;
  bool streaming = false;
  int inFlight = 0;
  int64_t completed = 0;  // transfers that came back full
  int64_t failed = 0;     // transfers that came back with an error
  int pendingFaults = 0;
  std::vector<UsbCarrier> carriers;
};

class UsbReceiver : public plat::UsbBus {
 public:
  // Complex samples a second: 4096 of them make one transfer, a bin of the
  // 2048-point spectrum is 93.75 Hz, and the 854 bytes sent span 160 kHz.
  static constexpr double kSampleRate = 192000.0;
  // Its calibration values (dB) and the answers of its version requests.
  static constexpr float kGlobalOffset = 6.0f;
  static constexpr float kLpOffset = 3.5f;
  static constexpr float kAttOffset = -18.0f;
  static constexpr uint8_t kDriverVersion[2] = {1, 4};
  static constexpr uint8_t kHwVersion[2] = {2, 1};
  static constexpr const char* kSerial = "SIMRX-0127";
  // The transceiver's own carrier while it transmits, and the noise floor.
  static constexpr double kOwnCarrierDbfs = -20.0;
  static constexpr double kNoiseDbfs = -100.0;

  UsbReceiver();
  ~UsbReceiver() override;

  // The product identifier the receiver reports (the receiver's own by
  // default; the model table refuses the maker's others).
  void setProduct(uint16_t product);
  // Unplugged: its transfers in flight come back "no device", and it is
  // gone from the bus until plugged in again.
  void setPlugged(bool plugged);
  // A kernel driver holds its interface until detached.
  void setKernelDriver(bool active);
  void addCarrier(UsbCarrier carrier);
  void clearCarriers();
  // The next `count` transfers come back with `status` instead of samples.
  void failTransfers(plat::UsbTransferStatus status, int count);
  // Asked before each transfer: whether the transceiver transmits now.
  void setTransmitting(std::function<bool()> transmitting);
  UsbReceiverStatus status() const;
  // The control requests taken, as "request value index length" in hex.
  std::vector<std::string> requests() const;

  // The USB seam.
  int init(plat::UsbContext** context) override;
  void setDebug(plat::UsbContext*, int) override {}
  void exit(plat::UsbContext*) override {}
  ssize_t getDeviceList(plat::UsbContext* context, plat::UsbDeviceRef*** list) override;
  void freeDeviceList(plat::UsbDeviceRef** list) override;
  int getDeviceDescriptor(plat::UsbDeviceRef* device, plat::UsbDescriptor* out) override;
  int open(plat::UsbDeviceRef* device, plat::UsbHandle** handle) override;
  void close(plat::UsbHandle* handle) override;
  int kernelDriverActive(plat::UsbHandle* handle, int interface) override;
  int detachKernelDriver(plat::UsbHandle* handle, int interface) override;
  int claimInterface(plat::UsbHandle* handle, int interface) override;
  int releaseInterface(plat::UsbHandle* handle, int interface) override;
  int controlTransfer(plat::UsbHandle* handle, uint8_t requestType, uint8_t request, uint16_t value,
                      uint16_t index, uint8_t* data, uint16_t length, unsigned timeoutMs) override;
  plat::UsbTransfer* allocTransfer() override;
  void freeTransfer(plat::UsbTransfer* transfer) override;
  int submitTransfer(plat::UsbTransfer* transfer) override;
  int cancelTransfer(plat::UsbTransfer* transfer) override;
  int handleEvents(plat::UsbContext* context, int timeoutMs) override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Pending {
    plat::UsbTransfer* transfer;
    Clock::time_point due;
    bool cancelled = false;
  };
  // Fills one transfer with the next 4096 samples of the stream; under m_.
  void fillSamples(plat::UsbTransfer* t);
  bool handleValid(plat::UsbHandle* handle) const;

  mutable std::mutex m_;
  std::condition_variable changed_;
  uint16_t product_;
  bool plugged_ = true;
  bool kernelDriver_ = true;
  bool open_ = false;
  bool claimed_ = false;
  bool streaming_ = false;
  // The time the next block of samples is ready.
  Clock::time_point nextBlock_{};
  std::deque<Pending> pending_;
  std::vector<UsbCarrier> carriers_;
  // Phases of the carriers (and of the own carrier, last), in turns.
  std::vector<double> phases_;
  double ownPhase_ = 0;
  uint64_t noise_ = 0x9E3779B97F4A7C15ull;
  std::deque<plat::UsbTransferStatus> faults_;
  std::function<bool()> transmitting_;
  int64_t completed_ = 0, failed_ = 0;
  std::vector<std::string> requests_;
  // Each open gets a handle of its own; a handle from before an unplug is
  // stale.
  uintptr_t handleSerial_ = 0;
};

}  // namespace sim
