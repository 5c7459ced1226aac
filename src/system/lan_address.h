// The four network addresses as the settings screen edits them: the bytes
// of the network settings and the byte under each one's cursor.
#pragma once

#include <cstdint>

struct SystemState;

// Network addresses: 0 IP, 1 netmask, 2 gateway, 3 name server.
enum LanAddressNo : int { kLanIP = 0, kLanNetMask = 1, kLanGateway = 2, kLanDNS = 3 };

// One address: four bytes, most significant first, and the byte under the
// cursor (0..3).
struct LanAddress {
  uint8_t bytes[4] = {};
  int32_t cursor = 3;
  bool known = false;    // false: no such address
  bool readable = true;  // false: the file's value could not be read
};

// Reads address `which` and its cursor.
LanAddress ReadLanAddress(const SystemState& sys, int which);

// Applies a key (1 down, 2 up, 3 left, 4 right) to address `which`. A
// gateway or name server the file did not have is written once edited; a
// value the file has in a form that could not be read is not edited.
void ModifyLanAddress(SystemState& sys, int which, int key);
