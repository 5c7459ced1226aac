// Fields of the shared record that belong to the display.
#pragma once

#include <atomic>
#include <cstdint>

struct DisplayState {
  // Where getPng puts the top-left corner of a picture; 0, 0 on every
  // screen of this interface.
  std::atomic<int32_t> imageX{0};
  std::atomic<int32_t> imageY{0};
};
