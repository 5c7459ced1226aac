// A serial line whose other side can hang up (an adapter pulled out, a peer
// program ended) and come back behind the same path. Its descriptor is then
// dead for good: the line is closed, its path opened again every few
// seconds, and its absence logged once and then at most once a minute. The
// amplifier line and the radio lines keep one each, on their own thread.
#pragma once

#include <cstdint>

inline constexpr int64_t kLineReopenEveryMs = 3000;
inline constexpr int64_t kLineLostLogEveryMs = 60000;

struct LostLine {
  int64_t lostAt = -1;        // when it went (platform clock); -1 while it is up
  int64_t lostLoggedAt = -1;  // when its absence was last logged
  int64_t reopenAt = 0;       // when its path is next opened
  bool lost() const { return lostAt >= 0; }
};

// The line went at `now` (again, when it had come back only a moment ago).
// Returns whether to log it: a line that comes and goes is logged at most
// once a minute.
bool LineWentAway(LostLine& line, int64_t now);
// While the line is gone: whether the minute's reminder is due (it is then
// counted as logged).
bool LineReminderDue(LostLine& line, int64_t now);
// While the line is gone: whether to open its path now, every few seconds
// or at once when `asked`; the next try is then planned.
bool LineReopenDue(LostLine& line, int64_t now, bool asked);
// The line is open again: returns how many seconds it was gone.
int64_t LineCameBack(LostLine& line, int64_t now);
