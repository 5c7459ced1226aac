// The USB spectrum receiver: the RIXRead thread finds the transceiver's
// I/Q receiver on the bus, reads its calibration, starts its sample stream
// and keeps four bulk transfers in flight; every Divide-th completed
// transfer becomes a spectrum for the remote client (rix_fft.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "links/rix_fft.h"
#include "platform/usb_bus.h"

struct Works;

// The receiver on the bus: its maker's vendor identifier and the product
// identifiers of the model table (one streams I/Q, two others of the same
// maker are refused).
constexpr uint16_t kRixUsbVendor = 0x2A19;
constexpr uint16_t kRixUsbProductRix = 0x5201;
constexpr uint16_t kRixUsbProductK2 = 0x5202;
constexpr uint16_t kRixUsbProductK1 = 0x5203;

// Control requests (vendor, device to host, request type 0xC0).
constexpr uint8_t kRixReqDriverVersion = 0xFF;
constexpr uint8_t kRixReqEeprom = 0xA2;  // value: the address; index 0x0151
constexpr uint16_t kRixEepromIndex = 0x0151;
constexpr uint16_t kRixAddrHwVersion = 0x404C;
constexpr uint16_t kRixAddrSerial = 0x4000;
constexpr uint16_t kRixAddrGlobalOffset = 0x4028;
constexpr uint16_t kRixAddrLpOffset = 0x402C;
constexpr uint16_t kRixAddrAttOffset = 0x4030;
constexpr uint8_t kRixReqFifo = 0xE1;
constexpr uint16_t kRixFifoStop = 0xE900;  // value 0; value 1 enables the stream
constexpr uint16_t kRixFifoInit = 0xE800;
constexpr uint8_t kRixSynAnswer = 0xE9;
constexpr int kRixSerialBytes = 32;

// The sample stream: four transfers of 8192 signed 32-bit little-endian
// values (I and Q interleaved) on this endpoint.
constexpr uint8_t kRixEndpoint = 0x86;
constexpr int kRixTransfers = 4;
constexpr int kRixTransferBytes = 32768;
constexpr int kRixTransferValues = kRixTransferBytes / 4;
constexpr unsigned kRixTransferTimeoutMs = 2000;
// Consecutive failed transfers that stop the stream.
constexpr int kRixMaxErrors = 11;
// The entry of the transceiver's parameter record that says LP is on.
constexpr int kRixParamLp = 39;

// What each transfer's callback is given.
struct RixTransferContext {
  Works* works = nullptr;
  std::atomic<int32_t>* Divide = nullptr;
  float* samples = nullptr;
  int count = 0;
};

// The receiver's state, one for the process (the thread's globals). The
// FFT tables live for the process; the rest starts again with each thread.
struct RixUsb {
  plat::UsbContext* context = nullptr;
  plat::UsbHandle* dev_handle = nullptr;
  int status_usb_open = 0;
  bool interfaceClaimed = false;
  float globalOffset = 0, lpOffset = 0, attOffset = 0;
  float recalc = 0;
  // Entry 39 as last read (the record's lock was free).
  bool lpOn = false;
  std::atomic<int32_t> err_counter{0};
  int32_t divide = 1;
  int bytes_per_sample = 4, rescale = 0, sampling = 1;
  // Transfers submitted and not yet back in a callback.
  int inFlight = 0;
  // The stream is being wound down: callbacks do not resubmit.
  bool stopping = false;
  // A resubmission or the spectrum's allocation failed: the stream ends.
  bool failed = false;
  // Transfers and spectra seen since the thread started (for the bench).
  std::atomic<int64_t> completedTransfers{0};
  std::atomic<int64_t> spectra{0};
  plat::UsbTransfer* transfers[kRixTransfers] = {};
  RixTransferContext contexts[kRixTransfers];
  uint8_t buffers[kRixTransfers][kRixTransferBytes] = {};
  float samples[kRixTransfers][kRixTransferValues] = {};
  RixFft fft;
};

// The receiver's state of this process.
RixUsb& rixUsb();

// Body of the RIXRead thread (runs while EnableFFT is '1').
void RIXRead(Works& works);

// Completion callback of every bulk transfer (runs inside the event
// handling on the RIXRead thread).
void cb_in(plat::UsbTransfer* transfer);

// Ends the receiver: error 5, EnableFFT '0', RemoteBlocked 1, and the
// device closed when it was opened.
void ExitRixread(Works& works);

// Forgets the previous run (all but the FFT tables), as a thread start
// does.
void ResetRixUsb(RixUsb& usb);
