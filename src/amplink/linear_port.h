// The amplifier line: its settings and the frame of a command.
#pragma once

#include <cstddef>

struct Works;

enum class LineOpen {
  Report,  // the start-up's open: a failure is logged and fatal
  Quiet,   // a reopen after a hang-up: a failure is only the line still gone
};

// Opens LinPort with the board's line settings; on failure leaves linFD at
// -1 and returns false, and when reporting sets fatalError and fatalText.
bool OpenLinear(Works& works, LineOpen how = LineOpen::Report);
// Writes the command `text` (ending in ';') preceded by the two lower-case
// hex digits of its CRC-8. False when the line refused the bytes, with
// errno telling why; the caller reports it.
bool writeLinearPort(int fd, const char* text, size_t length);
// Checks a reply as received: two hex digits, then the text up to and
// including ';'. The board sends upper-case digits; the comparison is exact,
// so a lower-case letter is a mismatch. `computed` receives the expected
// digits.
bool ReplyCrcMatches(const char* reply, size_t length, char (&computed)[3]);
