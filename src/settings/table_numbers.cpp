/*
 * Reads numbers one after another from a line of text. Each reader skips blanks, tabs and commas,
 * converts with strtoll or strtod, and moves the cursor past the number only when one was found,
 * so callers can walk a row field by field.
 */
#include "settings/table_numbers.h"

#include <cerrno>
#include <cstdlib>

namespace table_numbers {

namespace {
void skipSeparators(const char*& p) {
  while (*p == ' ' || *p == '\t' || *p == ',' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
}
}  // namespace

bool nextInteger(const char*& p, int base, int64_t& out) {
  skipSeparators(p);
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(p, &end, base);
  if (end == p) {
    out = 0;
    return false;
  }
  // The cursor moves only on success, so a failed read leaves it on the character that stopped the
  // conversion.
  p = end;
  out = v;
  return true;
}

bool nextReal(const char*& p, double& out) {
  skipSeparators(p);
  char* end = nullptr;
  double v = std::strtod(p, &end);
  if (end == p) {
    out = 0.0;
    return false;
  }
  p = end;
  out = v;
  return true;
}

bool blankLine(const char* p) {
  skipSeparators(p);
  return *p == '\0';
}

}  // namespace table_numbers
