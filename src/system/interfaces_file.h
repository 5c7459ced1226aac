// The interfaces file (ifupdown) as this program edits it: the line of each
// of the four options it shows (address, netmask, gateway, name server),
// the forms their values take, and the file rewritten with new values and
// every other byte kept.
#pragma once

#include <cstdint>
#include <string>

#include "system/system_state.h"

// The options, in the order of the settings screen's addresses.
enum LanOption : int {
  kOptAddress = 0,
  kOptNetmask = 1,
  kOptGateway = 2,
  kOptNameServer = 3,
  kLanOptions = 4,
};

// Where an option stands in the file: the last line of its kind outside the
// stanzas of IPv6 ("iface ... inet6"), whose options are not ours.
struct OptionPlace {
  int line = -1;      // index of the line (split at line feeds); -1: none
  std::string value;  // the rest of the line after the key, blanks trimmed
};

struct InterfacesOptions {
  OptionPlace place[kLanOptions];
};

InterfacesOptions FindInterfacesOptions(const std::string& text);

// A value in one of the forms ifupdown takes: "a.b.c.d", an address with
// its prefix length "a.b.c.d/N", a netmask as a number of bits "N", and
// further words after the first (the other name servers).
struct OptionValue {
  bool empty = true;      // no value at all
  bool readable = false;  // the first word is in a form this program edits
  uint8_t bytes[4] = {};
  int bits = -1;     // the prefix length of "/N", or the netmask "N"; -1: none
  std::string rest;  // the words after the first, as they were
};

// Reads `value` as option `which`; a first word it cannot read is logged.
OptionValue ReadOptionValue(int which, const std::string& value);

// The prefix length of a netmask (its ones from the left), or -1 when the
// mask is not a row of ones followed by zeros.
int PrefixOfMask(const AddrBytes& mask);
// The netmask of a prefix length 0..32.
void MaskOfPrefix(int bits, uint8_t (&mask)[4]);

// `text` with the line of each option rewritten from the numbers of `sys`.
// A line whose value cannot be read stays exactly as it was; so does every
// line that is not the option's own.
std::string RewriteInterfaces(const std::string& text, const SystemState& sys);
