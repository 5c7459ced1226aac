// The amplifier line: its settings and the frame of a command.
#pragma once

#include <cstddef>

struct Works;

// Opens LinPort with the board's line settings; on failure sets fatalError
// and fatalText, and leaves linFD at -1.
void OpenLinear(Works& works);
// Writes the command `text` (ending in ';') preceded by the two lower-case
// hex digits of its CRC-8. False (logged) when the line refused the bytes.
bool writeLinearPort(int fd, const char* text, size_t length);
// Checks a reply as received: two hex digits, then the text up to and
// including ';'. The board sends upper-case digits; the comparison is exact,
// so a lower-case letter is a mismatch. `computed` receives the expected
// digits.
bool ReplyCrcMatches(const char* reply, size_t length, char (&computed)[3]);
