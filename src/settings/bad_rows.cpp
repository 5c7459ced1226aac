/*
 * Logs a table file's first kShown bad rows in full and counts the rest, which the destructor
 * reports as one summary line.
 */
#include "settings/bad_rows.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"

BadRowLog::~BadRowLog() {
  if (count_ > kShown) logError("%s: ... and %d more", file_.c_str(), count_ - kShown);
}

void BadRowLog::operator()(const char* fmt, ...) {
  if (count_++ >= kShown) return;
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  logError("%s", text);
}
