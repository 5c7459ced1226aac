// Network state and the update scheme: what the information program and the
// update scripts report, and the menu's update and service requests.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/shared_text.h"

// Bits of updFlags, set by the settings menu.
enum UpdFlag : uint8_t {
  kUpdFirmwareArmed = 0x01,    // firmware update armed
  kUpdRemoteService = 0x02,    // remote service on (selects the service package)
  kUpdFirmwareStarted = 0x04,  // firmware update started
  kUpdSoftwareArmed = 0x08,    // software update armed
};

struct SystemState {
  // Connection text shown on the screen; "No Conn" when nothing is known.
  SharedText<33> lanText;
  // 0 none; 1 a newer controller program is offered; 2 a newer program and
  // a newer board firmware.
  std::atomic<uint8_t> updateAvailable{0};
  std::atomic<int32_t> boardNewMajor{0};
  std::atomic<int32_t> boardNewMinor{0};
  // Result of the last update script, and the line before its error line.
  std::atomic<int32_t> updResult{0};
  SharedText<128> updMessage;
  std::atomic<uint8_t> updFlags{0};
};
