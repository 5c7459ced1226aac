// Device descriptors of the transceiver links.
#pragma once

#include <atomic>
#include <cstdint>

struct TransceiverLinks {
  std::atomic<int32_t> serFD{0};
  std::atomic<int32_t> catFD{0};
  std::atomic<int32_t> catSerFD{0};
};
