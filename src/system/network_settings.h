// Network settings: the address, netmask, gateway and name server of the
// wired interface, read from the operating system's interfaces file
// (ifupdown), edited on the settings screen as four numbers each and written
// back.
#pragma once

#include <string>

#include "system/interfaces_file.h"
#include "system/system_state.h"

struct Works;

inline constexpr const char* kInterfacesPath = "/opt/set/interfaces";
// Restarts every interface but the loopback after the file was rewritten.
inline constexpr const char* kInterfacesRestart =
    "sudo ifdown --exclude=lo -a && sudo ifup --exclude=lo -a";

// Reads the interfaces file into the texts and numbers of `sys`: the last
// address, netmask, gateway and name server lines of IPv4, the first word of
// each edited, an address's prefix length giving the netmask when the file
// has no netmask line. A value that cannot be read is marked in
// lanUnreadable. Returns 0, or -1 when the file cannot be read.
int ReadLanParam(SystemState& sys);

// Rewrites the interfaces file from the numbers of the settings screen
// (RewriteInterfaces), then, with /opt/set still writable, restarts the
// interfaces and asks for a fresh network reading. Returns 0, or -1 when the
// file was left as it was (and nothing restarted).
int SaveLanParam(Works& works);

// Converts a dotted address "a.b.c.d" (four decimal numbers 0..255) into
// `bytes`. Anything else is refused with a log line: the bytes become
// 0.0.0.0 and the result is false.
bool SplitAddr(const std::string& text, AddrBytes& bytes);
// The four bytes as "a.b.c.d".
std::string SplitAddrInv(const AddrBytes& bytes);

// One key of the settings screen on an address: 1 decrements the byte at
// `cursor`, 2 increments it (both wrap within 0..255), 3 moves the cursor
// left (from 0 to 3), 4 moves it right (from 3 to 0). Returns the new
// cursor; a cursor outside 0..3 is taken as 3.
int ModifyIP(int key, int cursor, AddrBytes& bytes);
