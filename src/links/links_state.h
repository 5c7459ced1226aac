// Device descriptors of the transceiver links.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/lost_line.h"

struct Works;

// Bits of TxTestFlags: tune-carrier requests to the transceiver.
enum TxTestFlag : uint8_t {
  kTxTestPending = 0x01,           // a request waits for the transceiver link
  kTxTestCarrier = 0x02,           // the request is carrier on (clear: carrier off)
  kTxTestAntennaQueued = 0x10,     // an input-antenna command was queued with the request
  kTxTestAntennaConfirmed = 0x20,  // the board has confirmed that antenna
};

// Entries of the transceiver's parameter record, and slots of the spectrum
// trace (the first 854 hold bins 85..938 of the last spectrum, in dB).
constexpr int kRixParams = 52;
// The entry of the mode offset in Hz (2500 after a factory reset).
constexpr int kRixModeOffset = 45;
constexpr int kSpectrumSlots = 1024;
constexpr int kSpectrumBins = 854;

struct TransceiverLinks {
  std::atomic<int32_t> serFD{0};
  std::atomic<int32_t> catFD{0};
  std::atomic<int32_t> catSerFD{0};
  // The data link's and the FT-817 link's line while its other side is gone
  // (each its own thread's alone); the data link's error 8 of a hang-up
  // goes with the first message on the line that came back.
  LostLine serLine;
  bool serLineReturned = false;
  LostLine catSerLine;
  // Tune-carrier requests to the transceiver (TxTestFlag).
  std::atomic<uint8_t> TxTestFlags{0};
  // Passes the display loop still waits before a tune may start on transmit.
  std::atomic<int32_t> TxTestDelay{0};
  // The transceiver's state as it reports it: 1 transmit, 0 receive.
  std::atomic<uint8_t> rixTransmit{0};

  // What the transceiver data link decoded, guarded by serMut (always taken
  // with a bounded series of tries: rix_params.h).
  std::mutex serMut;
  int32_t RixParameters[kRixParams] = {};
  float spectrumTrace[kSpectrumSlots] = {};
  // The record is zeroed once, at the first parameter message (serMut).
  bool rixIsFirst = true;

  // The FT-817 link's last frequency (Hz) and mode byte.
  std::atomic<int32_t> CatFrequency{0};
  std::atomic<uint8_t> CatMode{0};
};
