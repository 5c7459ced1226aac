// Network state and the update scheme: the network settings read from the
// interfaces file and edited on the settings screen, what the information
// program and the update scripts report, and the menu's update and service
// requests.
#pragma once

#include <array>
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

// An IPv4 address as four numbers 0..255, most significant first. The key
// dispatch edits it while the display loop shows it.
using AddrBytes = std::array<std::atomic<uint8_t>, 4>;

struct SystemState {
  // The network settings as read from the interfaces file, dotted decimal.
  SharedText<32> IP;
  SharedText<32> NetMask;
  SharedText<32> Gateway;
  SharedText<32> DNS;
  SharedText<32> MAC;  // cleared when the file is read
  // The same as numbers: what the settings screen edits and saving writes.
  AddrBytes IP_v{};
  AddrBytes NetMask_v{};
  AddrBytes Gateway_v{};
  AddrBytes DNS_v{};
  // 1 when the file holds no gateway (no name server).
  std::atomic<uint8_t> Gateway_none{0};
  std::atomic<uint8_t> DNS_none{0};
  // Bit 1 << n (n: 0 IP, 1 netmask, 2 gateway, 3 name server) set when that
  // value's line could not be read: the screen says so, its keys change
  // nothing, and saving keeps the line as it was.
  std::atomic<uint8_t> lanUnreadable{0};
  // Byte (0..3) of each value that the settings screen edits.
  std::atomic<int32_t> CntIP{3};
  std::atomic<int32_t> CntNetMask{3};
  std::atomic<int32_t> CntGateway{3};
  std::atomic<int32_t> CntDNS{3};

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
