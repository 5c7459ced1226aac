/*
 * Gives the settings screen read and edit access to the four network addresses in SystemState. A
 * table of member pointers holds one row per address, naming its bytes, its cursor and, for
 * gateway and name server, its absent flag.
 */
#include "system/lan_address.h"

#include "system/network_settings.h"
#include "system/system_state.h"

namespace {

struct LanField {
  AddrBytes SystemState::*bytes;
  std::atomic<int32_t> SystemState::*cursor;
  std::atomic<uint8_t> SystemState::*none;  // null: always present
};
// Rows follow the LanAddressNo order, so lanField indexes them directly by address number.
const LanField kLanFields[] = {
    {&SystemState::IP_v, &SystemState::CntIP, nullptr},
    {&SystemState::NetMask_v, &SystemState::CntNetMask, nullptr},
    {&SystemState::Gateway_v, &SystemState::CntGateway, &SystemState::Gateway_none},
    {&SystemState::DNS_v, &SystemState::CntDNS, &SystemState::DNS_none},
};

const LanField* lanField(int which) {
  return which >= kLanIP && which <= kLanDNS ? &kLanFields[which] : nullptr;
}

}  // namespace

LanAddress ReadLanAddress(const SystemState& sys, int which) {
  LanAddress out;
  const LanField* f = lanField(which);
  if (f == nullptr) return out;
  const AddrBytes& b = sys.*(f->bytes);
  for (int i = 0; i < 4; ++i) out.bytes[i] = b[static_cast<size_t>(i)];
  out.cursor = (sys.*(f->cursor)).load();
  out.known = true;
  out.readable = (sys.lanUnreadable & (1u << which)) == 0;
  return out;
}

void ModifyLanAddress(SystemState& sys, int which, int key) {
  const LanField* f = lanField(which);
  // Numbers outside 0..3 and values marked in lanUnreadable are left untouched.
  if (f == nullptr || (sys.lanUnreadable & (1u << which)) != 0) return;
  std::atomic<int32_t>& cursor = sys.*(f->cursor);
  cursor = ModifyIP(key, cursor, sys.*(f->bytes));
  // Only keys 1 and 2 change a byte, so only they clear the absent flag; a cursor move leaves it
  // set.
  if (f->none != nullptr && (key == 1 || key == 2)) sys.*(f->none) = 0;
}
