// The settings menu: the selected entry, the choices of its entries and the
// arms of its service actions. Written by the key dispatch on the GPIO
// thread, read by the display loop when it draws the menu page.
#pragma once

#include <atomic>
#include <cstdint>

struct Works;

// Entries of the list (the hidden file-load entry is index 34).
inline constexpr int kMenuEntries = 34;
inline constexpr int kMenuFileLoadEntry = 34;

// Keys passed to ModifyParameter.
enum MenuKey : int {
  kMenuEnter = 0,
  kMenuDown = 1,  // decrease
  kMenuUp = 2,    // increase
  kMenuLeft = 3,
  kMenuRight = 4,
};

struct MenuState {
  // Entries in the list; set by InitMenuKelo.
  std::atomic<int32_t> menuCount{0};
  // Index 0..33 of the selected entry (34: the hidden file-load entry).
  std::atomic<int32_t> menuItem{0};
  // Non-zero: the locked entries ignore every key.
  std::atomic<int32_t> menuLock{0};
  // 1 "Modify", 0 "Exit" (filter settings); 1 "ON", 0 "OFF" (file load).
  std::atomic<int32_t> filterEdit{0};
  std::atomic<int32_t> fileLoad{0};
  // Armed service actions: Factory Default, Advanced Default, power off.
  std::atomic<uint8_t> defaultArm{0};
  std::atomic<uint8_t> advDefaultArm{0};
  std::atomic<uint8_t> powerOffArm{0};
  // Character of the pass phrase under the editor's cursor.
  std::atomic<int32_t> passCursor{0};
};
