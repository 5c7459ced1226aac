// The seam to the USB bus, at the level of the USB library's own calls:
// the device list and descriptors, open, kernel-driver detach and interface
// claim, control transfers, bulk transfers with completion callbacks, and
// the event handling that runs those callbacks on the caller's thread.
//
// On the board the real implementation calls libusb-1.0; on the bench a
// simulated spectrum receiver answers behind the same calls, so that the
// receiver thread's code runs unchanged on both. Return codes and transfer
// statuses keep libusb's numbers.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace plat {

// Results of the calls (libusb's error codes).
enum UsbResult : int {
  kUsbSuccess = 0,
  kUsbErrorIo = -1,
  kUsbErrorInvalidParam = -2,
  kUsbErrorAccess = -3,
  kUsbErrorNoDevice = -4,
  kUsbErrorNotFound = -5,
  kUsbErrorBusy = -6,
  kUsbErrorTimeout = -7,
  kUsbErrorOverflow = -8,
  kUsbErrorPipe = -9,
  kUsbErrorInterrupted = -10,
  kUsbErrorNoMem = -11,
  kUsbErrorNotSupported = -12,
  kUsbErrorOther = -99,
};

// How a bulk transfer ended (libusb's transfer statuses).
enum UsbTransferStatus : int {
  kUsbTransferCompleted = 0,
  kUsbTransferError = 1,
  kUsbTransferTimedOut = 2,
  kUsbTransferCancelled = 3,
  kUsbTransferStall = 4,
  kUsbTransferNoDevice = 5,
  kUsbTransferOverflow = 6,
};

// Vendor request, device to host: the request type of every control
// request the spectrum receiver takes.
constexpr uint8_t kUsbVendorIn = 0xC0;

// Handles of the implementation; the callers only pass them back.
struct UsbContext;
struct UsbDeviceRef;
struct UsbHandle;

struct UsbDescriptor {
  uint16_t idVendor = 0;
  uint16_t idProduct = 0;
};

struct UsbTransfer;
using UsbTransferCallback = void (*)(UsbTransfer* transfer);

// One bulk transfer. The caller fills it (fillBulkTransfer) and submits it;
// when it ends, status and actualLength are set and the callback runs
// inside handleEvents on the thread that handles the events.
struct UsbTransfer {
  UsbHandle* handle = nullptr;
  uint8_t endpoint = 0;
  uint8_t* buffer = nullptr;
  int length = 0;
  unsigned timeoutMs = 0;
  UsbTransferCallback callback = nullptr;
  void* userData = nullptr;
  UsbTransferStatus status = kUsbTransferCompleted;
  int actualLength = 0;
};

// The USB library's own filling of a bulk transfer.
void fillBulkTransfer(UsbTransfer* transfer, UsbHandle* handle, uint8_t endpoint, uint8_t* buffer,
                      int length, UsbTransferCallback callback, void* userData, unsigned timeoutMs);

class UsbBus {
 public:
  virtual ~UsbBus() = default;

  virtual int init(UsbContext** context) = 0;
  virtual void setDebug(UsbContext* context, int level) = 0;
  virtual void exit(UsbContext* context) = 0;

  // The devices on the bus: their count, or an error code. The list holds
  // a reference on each device until freeDeviceList.
  virtual ssize_t getDeviceList(UsbContext* context, UsbDeviceRef*** list) = 0;
  virtual void freeDeviceList(UsbDeviceRef** list) = 0;
  virtual int getDeviceDescriptor(UsbDeviceRef* device, UsbDescriptor* out) = 0;

  virtual int open(UsbDeviceRef* device, UsbHandle** handle) = 0;
  virtual void close(UsbHandle* handle) = 0;
  // 1 when a kernel driver holds the interface, 0 when none, or an error.
  virtual int kernelDriverActive(UsbHandle* handle, int interface) = 0;
  virtual int detachKernelDriver(UsbHandle* handle, int interface) = 0;
  virtual int claimInterface(UsbHandle* handle, int interface) = 0;
  virtual int releaseInterface(UsbHandle* handle, int interface) = 0;

  // A control transfer: the bytes moved, or an error code. A time-out of 0
  // waits as long as the device takes.
  virtual int controlTransfer(UsbHandle* handle, uint8_t requestType, uint8_t request,
                              uint16_t value, uint16_t index, uint8_t* data, uint16_t length,
                              unsigned timeoutMs) = 0;

  // Transfers: allocated, submitted (kUsbSuccess or an error), cancelled
  // (the callback still runs, with status cancelled), freed once no longer
  // in flight.
  virtual UsbTransfer* allocTransfer() = 0;
  virtual void freeTransfer(UsbTransfer* transfer) = 0;
  virtual int submitTransfer(UsbTransfer* transfer) = 0;
  virtual int cancelTransfer(UsbTransfer* transfer) = 0;

  // Runs the callbacks of the transfers that ended, waiting up to
  // `timeoutMs` for one; kUsbSuccess, kUsbErrorInterrupted or an error.
  virtual int handleEvents(UsbContext* context, int timeoutMs) = 0;
};

// The USB bus of this process. Until one is installed, libusb's is used.
UsbBus& usbBus();
void installUsbBus(UsbBus* bus);

}  // namespace plat
