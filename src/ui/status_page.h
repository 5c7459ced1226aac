// The status page over the main screen, and the transmit badge.
#pragma once

#include <cstddef>
#include <cstdint>

struct Works;

// "%i.%i" of a version text: the whole numbers before and after its first
// '.' within `limit` characters. A text without one shows its leading number
// and 0 ("7" -> 7.0, "" -> 0.0).
void VersionPair(const char* text, size_t limit, int& major, int& minor);

// The rows of the status page (board, power, frequency, temperatures,
// network, link, supplies); starts the transceiver data link when it is off
// so that the page can tell whether it delivers. Only while the status page
// is open. The drawing lock must be held.
void ViewStatusInfo(Works& works, const int32_t* parameters);
// The red "TX" badge on the meter views while the amplifier transmits.
void ViewStatusTX(Works& works);
