// The number reading shared by the table files: bands, filters, tune memory.
#pragma once

#include <cstdint>

namespace table_numbers {

// Skips blanks and commas, then reads an integer in `base` (0: automatic,
// "0x" hexadecimal, leading 0 octal). A number out of the 64-bit range
// saturates. False, with `p` left after the separators, when no digit is
// there.
bool nextInteger(const char*& p, int base, int64_t& out);
// The same for a floating-point number.
bool nextReal(const char*& p, double& out);
// True when the line holds nothing but blanks.
bool blankLine(const char* p);

}  // namespace table_numbers
