// Device descriptors of the transceiver links.
#pragma once

#include <atomic>
#include <cstdint>

// Bits of TxTestFlags: tune-carrier requests to the transceiver.
enum TxTestFlag : uint8_t {
  kTxTestPending = 0x01,           // a request waits for the transceiver link
  kTxTestCarrier = 0x02,           // the request is carrier on (clear: carrier off)
  kTxTestAntennaQueued = 0x10,     // an input-antenna command was queued with the request
  kTxTestAntennaConfirmed = 0x20,  // the board has confirmed that antenna
};

struct TransceiverLinks {
  std::atomic<int32_t> serFD{0};
  std::atomic<int32_t> catFD{0};
  std::atomic<int32_t> catSerFD{0};
  // Tune-carrier requests to the transceiver (TxTestFlag).
  std::atomic<uint8_t> TxTestFlags{0};
  // Passes the display loop still waits before a tune may start on transmit.
  std::atomic<int32_t> TxTestDelay{0};
  // The transceiver's state as it reports it: 1 transmit, 0 receive.
  std::atomic<uint8_t> rixTransmit{0};
};
