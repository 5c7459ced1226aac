// Device descriptors of the transceiver links.
#pragma once

#include <atomic>
#include <cstdint>

struct TransceiverLinks {
  std::atomic<int32_t> serFD{0};
  std::atomic<int32_t> catFD{0};
  std::atomic<int32_t> catSerFD{0};
  // Tune-carrier requests to the transceiver: bit 0 request pending, bit 1
  // carrier on, bit 4 an input-antenna command was queued with the request,
  // bit 5 the board has confirmed that antenna.
  std::atomic<uint8_t> TxTestFlags{0};
  // Passes the display loop still waits before a tune may start on transmit.
  std::atomic<int32_t> TxTestDelay{0};
  // The transceiver's state as it reports it: 1 transmit, 0 receive.
  std::atomic<uint8_t> rixTransmit{0};
};
