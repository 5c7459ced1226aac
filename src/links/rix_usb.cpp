#include "links/rix_usb.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/works.h"
#include "platform/platform.h"
#include "protection/errors.h"

namespace {

using plat::UsbBus;
using plat::UsbTransfer;

// One pass of the event handling waits this long at most, so that the end
// of remote operation is seen promptly.
constexpr int kEventWaitMs = 100;
// Winding down: passes of the event handling that the transfers in flight
// are given to come back after their cancellation.
constexpr int kDrainPasses = 50;
constexpr double kFullScale = 2147483648.0;  // 2^31

// The model table: the products of the receiver's maker.
struct RixModel {
  uint16_t product;
  const char* row;
  bool accepted;
};
constexpr RixModel kModels[] = {
    {kRixUsbProductRix, "HVL RIX ", true},
    {kRixUsbProductK2, "HVL K2 ", false},
    {kRixUsbProductK1, "HVL K1 ", false},
};

// How the log names a failed transfer; an error, or a status the library
// does not name, is "Error".
const char* failureName(int status) {
  static const struct {
    int status;
    const char* name;
  } kNames[] = {
      {plat::kUsbTransferTimedOut, "Timedout"},   {plat::kUsbTransferCancelled, "Cancelled"},
      {plat::kUsbTransferStall, "Stalled"},       {plat::kUsbTransferNoDevice, "Nodevice"},
      {plat::kUsbTransferOverflow, "Overflowed"},
  };
  for (const auto& n : kNames)
    if (n.status == status) return n.name;
  return "Error";
}

// Only one receiver thread may use the process's state at a time.
std::mutex runMutex;

// Both the system log and the trace.
void announce(const char* text) {
  logInfo("%s", text);
  trace("%s\n", text);
}

int vendorRequest(RixUsb& u, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                  uint16_t length) {
  return plat::usbBus().controlTransfer(u.dev_handle, plat::kUsbVendorIn, request, value, index,
                                        data, length, 0);
}

// Reads a calibration value (a little-endian 32-bit float).
bool readOffset(RixUsb& u, uint16_t address, const char* name, float& out) {
  uint8_t b[4] = {};
  int rc = vendorRequest(u, kRixReqEeprom, address, kRixEepromIndex, b, sizeof b);
  if (rc != static_cast<int>(sizeof b)) {
    logError("%s failed (%d)", name, rc);
    return false;
  }
  uint32_t bits = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                  static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  std::memcpy(&out, &bits, sizeof out);
  logInfo("%s: %f", name, static_cast<double>(out));
  return true;
}

// The serial number as printable text for the log.
std::string serialText(const uint8_t* b, int n) {
  std::string s;
  for (int i = 0; i < n && b[i] != 0; ++i) s += (b[i] >= 0x20 && b[i] < 0x7F) ? char(b[i]) : '?';
  return s;
}

// Opens, claims and identifies the receiver at `device`; false when the
// thread must end.
bool catchDevice(RixUsb& u, plat::UsbDeviceRef* device, uint16_t product) {
  UsbBus& bus = plat::usbBus();
  if (bus.open(device, &u.dev_handle) != plat::kUsbSuccess) {
    u.dev_handle = nullptr;
    logError("Cannot open HVL Device");
    return false;
  }
  logInfo("HVL Device Opened");
  u.status_usb_open = 1;
  if (bus.kernelDriverActive(u.dev_handle, 0) == 1) {
    logInfo("Kernel Driver Active");
    if (bus.detachKernelDriver(u.dev_handle, 0) == plat::kUsbSuccess)
      logInfo("Kernel Driver Detached");
  }
  if (bus.claimInterface(u.dev_handle, 0) < 0) {
    logError("Cannot claim Interface");
    return false;
  }
  u.interfaceClaimed = true;
  logInfo("Interface claimed");

  uint8_t version[2] = {};
  if (vendorRequest(u, kRixReqDriverVersion, 0, 0, version, sizeof version) > 0)
    logInfo("USB Driver Version: %d.%d", version[0], version[1]);
  uint8_t hw[2] = {};
  if (vendorRequest(u, kRixReqEeprom, kRixAddrHwVersion, kRixEepromIndex, hw, sizeof hw) == 2)
    logInfo("HW Version: %d.%d", hw[0], hw[1]);
  uint8_t serial[kRixSerialBytes] = {};
  int rc = vendorRequest(u, kRixReqEeprom, kRixAddrSerial, kRixEepromIndex, serial, sizeof serial);
  if (rc != kRixSerialBytes) {
    logError("Serial read failed (%d)", rc);
    return false;
  }

  const RixModel* model = nullptr;
  for (const RixModel& m : kModels)
    if (m.product == product) model = &m;
  if (model == nullptr) {
    logError("HVL product %04x is not a spectrum receiver", product);
    return false;
  }
  if (!model->accepted) {
    logError("%sis not a spectrum receiver", model->row);
    return false;
  }
  logInfo("%sspectrum receiver", model->row);
  logInfo("Serial: %-s", serialText(serial, kRixSerialBytes).c_str());
  logInfo("Device caught");
  return true;
}

// Searches the bus for the receiver; false when the thread must end.
bool findDevice(RixUsb& u) {
  UsbBus& bus = plat::usbBus();
  plat::UsbDeviceRef** list = nullptr;
  ssize_t n = bus.getDeviceList(u.context, &list);
  if (n < 0) {
    logError("Get Device Error");
    return false;
  }
  bool found = false, ok = true;
  for (ssize_t i = 0; i < n && !found && ok; ++i) {
    plat::UsbDescriptor d;
    int rc = bus.getDeviceDescriptor(list[i], &d);
    if (rc < 0) {
      logError("Get Device Descriptor %d %d", static_cast<int>(i), rc);
      ok = false;
      break;
    }
    logInfo("%d vid %04x pid %04x %d", static_cast<int>(i), d.idVendor, d.idProduct, rc);
    if (d.idVendor != kRixUsbVendor) continue;
    found = true;
    ok = catchDevice(u, list[i], d.idProduct);
  }
  bus.freeDeviceList(list);
  if (found && ok) logInfo("libusb devices list freed");
  if (ok && !found) logError("Cannot find HVL Device");
  return found && ok;
}

// Calibration, then the FIFO and the sample stream switched on.
bool configure(RixUsb& u) {
  if (!readOffset(u, kRixAddrGlobalOffset, "Global Offset", u.globalOffset) ||
      !readOffset(u, kRixAddrLpOffset, "LP Offset", u.lpOffset) ||
      !readOffset(u, kRixAddrAttOffset, "ATT Offset", u.attOffset))
    return false;
  uint8_t b = 0;
  int rc = vendorRequest(u, kRixReqFifo, 0, kRixFifoStop, &b, 1);
  if (rc == 1)
    logInfo("Stop FIFO");
  else
    logError("Stop FIFO failed (%d)", rc);
  rc = vendorRequest(u, kRixReqFifo, 0, kRixFifoInit, &b, 1);
  if (rc == 1)
    logInfo("Init FIFO");
  else
    logError("Init FIFO failed (%d)", rc);
  b = 0;
  rc = vendorRequest(u, kRixReqFifo, 1, kRixFifoStop, &b, 1);
  if (rc != 1 || b != kRixSynAnswer) logError("Enable SYN failed (%d %02X)", rc, b);
  logInfo("SYN Enabled");
  return true;
}

// Allocates, fills and submits the four transfers.
bool startStream(Works& w, RixUsb& u) {
  UsbBus& bus = plat::usbBus();
  for (int i = 0; i < kRixTransfers; ++i) {
    u.transfers[i] = bus.allocTransfer();
    if (u.transfers[i] == nullptr) {
      logError("libusb_alloc_transfer failed");
      return false;
    }
  }
  logInfo("libusb_alloc_transfer succedeed");
  for (int i = 0; i < kRixTransfers; ++i) {
    u.contexts[i] = {&w, &w.ui.Divide, u.samples[i], kRixTransferValues};
    plat::fillBulkTransfer(u.transfers[i], u.dev_handle, kRixEndpoint, u.buffers[i],
                           kRixTransferBytes, cb_in, &u.contexts[i], kRixTransferTimeoutMs);
  }
  for (UsbTransfer* t : u.transfers) {
    int rc = bus.submitTransfer(t);
    if (rc != plat::kUsbSuccess) {
      logError("libusb_submit_transfer failed (%d)", rc);
      return false;
    }
    ++u.inFlight;
  }
  logInfo("libusb_submit_transfer succedeed");
  logInfo("SYN transfer starting");
  return true;
}

bool streaming(Works& w, RixUsb& u) {
  return w.setup->EnableFFT == '1' && w.proc.running != 0 && u.err_counter < kRixMaxErrors &&
         !u.failed;
}

// Cancels what is still in flight and waits for it to come back, so that
// no callback runs after the transfers are freed; then frees them and lets
// the interface go.
void windDown(RixUsb& u) {
  UsbBus& bus = plat::usbBus();
  u.stopping = true;
  if (u.inFlight > 0) {
    for (UsbTransfer* t : u.transfers)
      if (t != nullptr) bus.cancelTransfer(t);
    for (int pass = 0; pass < kDrainPasses && u.inFlight > 0; ++pass)
      bus.handleEvents(u.context, kEventWaitMs);
  }
  if (u.inFlight > 0) {
    // Freeing a transfer the bus still holds would let its callback write
    // into freed memory: keep them (a lost device holds nothing in flight).
    logError("%d USB transfers did not come back", u.inFlight);
  } else {
    for (UsbTransfer*& t : u.transfers) {
      bus.freeTransfer(t);
      t = nullptr;
    }
  }
  if (u.interfaceClaimed) bus.releaseInterface(u.dev_handle, 0);
  u.interfaceClaimed = false;
}

// The samples of a completed transfer, scaled so that full scale is
// `recalc`; a short transfer leaves the rest of the buffer silent.
void convertSamples(const UsbTransfer* t, const RixTransferContext& c, float recalc) {
  const int values = std::min(std::max(t->actualLength, 0) / 4, c.count);
  const uint8_t* b = t->buffer;
  for (int i = 0; i < values; ++i, b += 4) {
    int32_t v =
        static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    c.samples[i] = static_cast<float>(v * static_cast<double>(recalc) / kFullScale);
  }
  std::fill(c.samples + values, c.samples + c.count, 0.0f);
}

void completed(Works& w, RixUsb& u, const UsbTransfer* t, const RixTransferContext& c) {
  u.err_counter = 0;
  ++u.completedTransfers;
  if (w.setup->EnableFFTlevel == '0') return;
  {
    // The transceiver link writes the record; a busy lock keeps the last
    // reading for this transfer.
    std::unique_lock<std::mutex> lock(w.trx.serMut, std::try_to_lock);
    if (lock.owns_lock()) u.lpOn = w.trx.RixParameters[kRixParamLp] >= 1;
  }
  const float l = u.lpOn ? u.lpOffset : 0.0f;
  u.recalc = static_cast<float>(std::pow(10.0, (21.4 - u.globalOffset + l) / 20.0));
  convertSamples(t, c, u.recalc);
  if (--u.divide > 0) return;
  // Fewer than one transfer per spectrum makes no sense: Divide 0 or
  // below counts as 1.
  u.divide = std::max<int32_t>(*c.Divide, 1);
  if (w.remote.wsConnected == 0) return;
  if (fftCalc(w, u.fft, c.samples, c.count))
    ++u.spectra;
  else
    u.failed = true;
}

}  // namespace

RixUsb& rixUsb() {
  static RixUsb usb;
  return usb;
}

void ResetRixUsb(RixUsb& u) {
  u.context = nullptr;
  u.dev_handle = nullptr;
  u.status_usb_open = 0;
  u.interfaceClaimed = false;
  u.globalOffset = u.lpOffset = u.attOffset = 0;
  u.recalc = 0;
  u.lpOn = false;
  u.err_counter = 0;
  u.divide = 1;
  u.bytes_per_sample = 4;
  u.rescale = 0;
  u.sampling = 1;
  u.inFlight = 0;
  u.stopping = false;
  u.failed = false;
  u.completedTransfers = 0;
  u.spectra = 0;
  for (UsbTransfer*& t : u.transfers) t = nullptr;
}

void cb_in(UsbTransfer* t) {
  auto& c = *static_cast<RixTransferContext*>(t->userData);
  Works& w = *c.works;
  RixUsb& u = rixUsb();
  if (u.stopping) {
    // Winding down: what comes back now (cancelled) is no failure of the
    // stream.
    --u.inFlight;
    return;
  }
  if (t->status == plat::kUsbTransferCompleted) {
    completed(w, u, t, c);
  } else {
    logInfo("CB result: %s %d", failureName(t->status), t->status);
    ++u.err_counter;
  }
  if (u.err_counter < kRixMaxErrors) {
    int rc = plat::usbBus().submitTransfer(t);
    if (rc == plat::kUsbSuccess) return;
    logError("libusb_submit_transfer failed (%d)  %s:%d", rc, __FILE_NAME__, __LINE__);
    u.failed = true;
  } else {
    logError("libusb_err_counter (%d), %s:%d", u.err_counter.load(), __FILE_NAME__, __LINE__);
  }
  --u.inFlight;
}

void ExitRixread(Works& w) {
  RixUsb& u = rixUsb();
  AddErrore(w, kErrRemoteUsb);
  w.setup->EnableFFT = '0';
  w.remote.RemoteBlocked = 1;
  if (u.status_usb_open != 0) {
    plat::usbBus().close(u.dev_handle);
    u.dev_handle = nullptr;
    u.status_usb_open = 0;
  }
}

void RIXRead(Works& w) {
  std::unique_lock<std::mutex> run(runMutex, std::try_to_lock);
  if (!run.owns_lock()) {
    // The last receiver thread has not ended yet (remote operation was
    // switched off and on again at once): it goes on streaming.
    logInfo("RIXRead already running");
    return;
  }
  RixUsb& u = rixUsb();
  ResetRixUsb(u);
  announce("Operations init zarn-comms version 1.0");
  UsbBus& bus = plat::usbBus();
  int rc = bus.init(&u.context);
  if (rc < 0) {
    logError("Init Error %d", rc);
    ExitRixread(w);
    return;
  }
  bus.setDebug(u.context, 3);
  if (findDevice(u) && configure(u) && startStream(w, u)) {
    while (streaming(w, u)) {
      rc = bus.handleEvents(u.context, kEventWaitMs);
      if (rc != plat::kUsbSuccess && rc != plat::kUsbErrorInterrupted) {
        std::printf("%d\n", rc);
        std::fflush(stdout);
      }
      sleepMs(1);
    }
    logInfo("libusb_handle events completed (%d)", rc);
    logInfo("%s Operations end", __FILE_NAME__);
  }
  windDown(u);
  if (w.proc.running != 0) {
    ExitRixread(w);
  } else if (u.status_usb_open != 0) {
    // The program is closing: the device is let go, and nothing is raised
    // or blocked for a stream that nobody stopped.
    bus.close(u.dev_handle);
    u.dev_handle = nullptr;
    u.status_usb_open = 0;
  }
  bus.exit(u.context);
  u.context = nullptr;
}
