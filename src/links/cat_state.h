// State of the two CAT links: the remote CAT relay and the FT-817 link.
// Their descriptors and the FT-817 readings live with the other transceiver
// links (links_state.h).
#pragma once

#include <atomic>
#include <cstdint>

struct Works;

// States of the FT-817 link (catProcessStatus).
enum CatSerialState : int32_t {
  kCatDecode = 1,
  kCatReceive = 2,
  kCatSend = 3,
};

// The FT-817 request that reads frequency and mode (lastCommandSent).
constexpr int32_t kCatReadFreqMode = 3;

struct CatLinkState {
  // 1 once the relay holds the CAT port it found.
  std::atomic<uint8_t> status_cat{0};
  // Each start of a link thread takes the next turn; a thread runs only
  // while the turn is still its own, so a thread started again before the
  // earlier one noticed its flag replaces it instead of running beside it.
  std::atomic<uint32_t> relayTurn{0};
  std::atomic<uint32_t> serialTurn{0};
  // 1 asks the running FT-817 link to open its lost line at once (Retry on
  // the error page), reporting a failure.
  std::atomic<uint8_t> serialReopenNow{0};
  // 1 while the running FT-817 link's line is gone.
  std::atomic<uint8_t> serialLineLost{0};

  // The FT-817 link's cycle (CatSerialState), the request it last sent and
  // its idle 1 ms polls since that request. Written by its thread alone.
  std::atomic<int32_t> catProcessStatus{0};
  std::atomic<int32_t> lastCommandSent{0};
  std::atomic<int32_t> counterimeoutCAT{0};
};
