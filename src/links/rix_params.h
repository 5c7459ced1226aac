// The transceiver's parameter record and spectrum trace, shared by the
// transceiver data link (writer), the display loop and the remote frames.
#pragma once

#include <cstdint>

struct Works;

// Takes serMut with up to 10 tries 1 ms apart; false (logged "serMut mutex
// cannot be locked") when it stays taken: the caller skips its work.
bool lockSerMut(Works& works);
void unlockSerMut(Works& works);

// Copies the 52 entries of the record to `destination` under serMut; leaves
// it unchanged when the lock is not obtained.
void getParameters(int32_t* destination, Works& works);
