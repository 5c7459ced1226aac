// The settings menu: the selected entry, the choices of its entries and the
// arms of its service actions. Written by the key dispatch on the GPIO
// thread, read by the display loop when it draws the menu page.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/hook.h"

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

// One network address as the settings screen edits it: four bytes, most
// significant first, and the byte under the cursor (0..3).
struct LanAddress {
  uint8_t bytes[4] = {};
  int32_t cursor = 3;
  bool known = false;  // false: the address is not available
};

// Network addresses: 0 IP, 1 netmask, 2 gateway, 3 name server.
enum LanAddressNo : int { kLanIP = 0, kLanNetMask = 1, kLanGateway = 2, kLanDNS = 3 };

// The services the menu reaches above or beside it. Unset hooks do
// nothing: the address entries then show no value and ignore their keys,
// the software update does not start.
struct MenuHooks {
  // Reads address `which` and its cursor.
  Hook<void(Works&, int which, LanAddress& out)> readLanAddress;
  // Applies a key (1 down, 2 up, 3 left, 4 right) to address `which`.
  Hook<void(Works&, int which, int key)> modifyLanAddress;
  // Writes the four addresses into the network settings and applies them.
  Hook<void(Works&)> SaveLanParam;
  // Runs the software update (script, verdict, board reset and reboot).
  Hook<void(Works&)> softwareUpdate;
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

  MenuHooks menuHooks;
};
