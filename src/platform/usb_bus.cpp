/*
 * Puts libusb behind the UsbBus interface by casting the opaque UsbContext, UsbDeviceRef and
 * UsbHandle pointers to libusb's own types and by pairing each UsbTransfer with a libusb transfer.
 * A bulk transfer is filled in the public struct and copied into the libusb transfer at submit. On
 * completion, libusb calls completed, which copies the status and length back before running the
 * caller's callback inside handleEvents. usbBus() hands out the installed bus when there is one,
 * otherwise a process-wide LibUsbBus.
 */
#include "platform/usb_bus.h"

#include <libusb.h>

#include <atomic>
#include <new>

namespace plat {

namespace {

// libusb's own transfer behind each of ours; ours comes first so that the
// callback finds its way back.
struct RealTransfer {
  // Must stay the first member: freeTransfer, submitTransfer and cancelTransfer cast a UsbTransfer
  // pointer straight back to its RealTransfer.
  UsbTransfer pub;
  libusb_transfer* lt = nullptr;
};

libusb_context* ctx(UsbContext* c) { return reinterpret_cast<libusb_context*>(c); }
libusb_device* dev(UsbDeviceRef* d) { return reinterpret_cast<libusb_device*>(d); }
libusb_device_handle* handleOf(UsbHandle* h) { return reinterpret_cast<libusb_device_handle*>(h); }

void LIBUSB_CALL completed(libusb_transfer* lt) {
  // user_data was set to the RealTransfer at submit.
  auto* t = static_cast<RealTransfer*>(lt->user_data);
  // The cast holds because UsbTransferStatus keeps libusb's status numbers.
  t->pub.status = static_cast<UsbTransferStatus>(lt->status);
  t->pub.actualLength = lt->actual_length;
  if (t->pub.callback != nullptr) t->pub.callback(&t->pub);
}

class LibUsbBus : public UsbBus {
 public:
  int init(UsbContext** context) override {
    libusb_context* c = nullptr;
    int rc = libusb_init(&c);
    *context = reinterpret_cast<UsbContext*>(c);
    return rc;
  }
  void setDebug(UsbContext* context, int level) override {
    libusb_set_option(ctx(context), LIBUSB_OPTION_LOG_LEVEL, level);
  }
  void exit(UsbContext* context) override { libusb_exit(ctx(context)); }

  ssize_t getDeviceList(UsbContext* context, UsbDeviceRef*** list) override {
    libusb_device** l = nullptr;
    ssize_t n = libusb_get_device_list(ctx(context), &l);
    *list = reinterpret_cast<UsbDeviceRef**>(l);
    return n;
  }
  void freeDeviceList(UsbDeviceRef** list) override {
    libusb_free_device_list(reinterpret_cast<libusb_device**>(list), 1);
  }
  int getDeviceDescriptor(UsbDeviceRef* device, UsbDescriptor* out) override {
    libusb_device_descriptor d{};
    int rc = libusb_get_device_descriptor(dev(device), &d);
    if (rc == 0) *out = {d.idVendor, d.idProduct};
    return rc;
  }

  int open(UsbDeviceRef* device, UsbHandle** handle) override {
    libusb_device_handle* h = nullptr;
    int rc = libusb_open(dev(device), &h);
    *handle = reinterpret_cast<UsbHandle*>(h);
    return rc;
  }
  void close(UsbHandle* handle) override { libusb_close(handleOf(handle)); }
  int kernelDriverActive(UsbHandle* handle, int interface) override {
    return libusb_kernel_driver_active(handleOf(handle), interface);
  }
  int detachKernelDriver(UsbHandle* handle, int interface) override {
    return libusb_detach_kernel_driver(handleOf(handle), interface);
  }
  int claimInterface(UsbHandle* handle, int interface) override {
    return libusb_claim_interface(handleOf(handle), interface);
  }
  int releaseInterface(UsbHandle* handle, int interface) override {
    return libusb_release_interface(handleOf(handle), interface);
  }

  int controlTransfer(UsbHandle* handle, uint8_t requestType, uint8_t request, uint16_t value,
                      uint16_t index, uint8_t* data, uint16_t length, unsigned timeoutMs) override {
    return libusb_control_transfer(handleOf(handle), requestType, request, value, index, data,
                                   length, timeoutMs);
  }

  UsbTransfer* allocTransfer() override {
    // With nothrow new, an allocation failure returns null just as a failed libusb_alloc_transfer
    // does, and a wrapper left without a libusb transfer is freed first.
    auto* t = new (std::nothrow) RealTransfer;
    if (t == nullptr) return nullptr;
    t->lt = libusb_alloc_transfer(0);
    if (t->lt == nullptr) {
      delete t;
      return nullptr;
    }
    return &t->pub;
  }
  void freeTransfer(UsbTransfer* transfer) override {
    // Null is accepted and ignored.
    if (transfer == nullptr) return;
    auto* t = reinterpret_cast<RealTransfer*>(transfer);
    libusb_free_transfer(t->lt);
    delete t;
  }
  int submitTransfer(UsbTransfer* transfer) override {
    auto* t = reinterpret_cast<RealTransfer*>(transfer);
    // The public fields are copied into the libusb transfer on every submit, so a transfer
    // refilled between submissions goes out with its new handle, buffer and length.
    libusb_fill_bulk_transfer(t->lt, handleOf(transfer->handle), transfer->endpoint,
                              transfer->buffer, transfer->length, completed, t,
                              transfer->timeoutMs);
    return libusb_submit_transfer(t->lt);
  }
  int cancelTransfer(UsbTransfer* transfer) override {
    return libusb_cancel_transfer(reinterpret_cast<RealTransfer*>(transfer)->lt);
  }

  int handleEvents(UsbContext* context, int timeoutMs) override {
    // Splits milliseconds into a timeval: 1500 becomes 1 s and 500000 us.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return libusb_handle_events_timeout_completed(ctx(context), &tv, nullptr);
  }
};

// Null means libusb's own bus, so installUsbBus(nullptr) returns to it.
std::atomic<UsbBus*> installedBus{nullptr};

}  // namespace

void fillBulkTransfer(UsbTransfer* transfer, UsbHandle* handle, uint8_t endpoint, uint8_t* buffer,
                      int length, UsbTransferCallback callback, void* userData,
                      unsigned timeoutMs) {
  transfer->handle = handle;
  transfer->endpoint = endpoint;
  transfer->buffer = buffer;
  transfer->length = length;
  transfer->callback = callback;
  transfer->userData = userData;
  transfer->timeoutMs = timeoutMs;
  // actualLength is reset for the new transfer; status keeps its old value until completion sets
  // it.
  transfer->actualLength = 0;
}

UsbBus& usbBus() {
  // Built on the first call and kept for the whole process, whether or not a bus is installed.
  static LibUsbBus real;
  UsbBus* b = installedBus.load(std::memory_order_acquire);
  return b != nullptr ? *b : real;
}

void installUsbBus(UsbBus* bus) { installedBus.store(bus, std::memory_order_release); }

}  // namespace plat
