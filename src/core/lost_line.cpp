/*
 * Keeps the timing of one lost serial line: when it went, when its absence was last logged and
 * when its path is next opened, on the platform clock in milliseconds.
 */
#include "core/lost_line.h"

bool LineWentAway(LostLine& line, int64_t now) {
  line.reopenAt = now + kLineReopenEveryMs;
  if (line.lost()) return false;
  line.lostAt = now;
  // Logged at 0 and lost again at 30000, it returns false, and LineReminderDue then logs it from
  // 60000 on.
  if (line.lostLoggedAt >= 0 && now - line.lostLoggedAt < kLineLostLogEveryMs) return false;
  line.lostLoggedAt = now;
  return true;
}

bool LineReminderDue(LostLine& line, int64_t now) {
  if (!line.lost() || now - line.lostLoggedAt < kLineLostLogEveryMs) return false;
  line.lostLoggedAt = now;
  return true;
}

bool LineReopenDue(LostLine& line, int64_t now, bool asked) {
  if (!line.lost() || (!asked && now < line.reopenAt)) return false;
  line.reopenAt = now + kLineReopenEveryMs;
  return true;
}

int64_t LineCameBack(LostLine& line, int64_t now) {
  int64_t gone = line.lostAt >= 0 ? (now - line.lostAt) / 1000 : 0;
  line.lostAt = -1;
  return gone;
}
