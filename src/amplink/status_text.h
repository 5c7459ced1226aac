// The status text sent to the remote client.
#pragma once

#include <cstddef>

struct Works;

constexpr size_t kStatusTextLen = 58;

// Fills the 58 bytes of the status text. Every field keeps its place: a
// value wider than its field is cut to it.
void CreaBufferDiStato(Works& works, char (&buffer)[kStatusTextLen]);
