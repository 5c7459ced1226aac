// The rules of a line that hangs up: when its loss is logged, when it is
// reminded of, when its path is opened again.
#include "core/lost_line.h"

#include <gtest/gtest.h>

namespace {

TEST(LostLine, LoggedOnceRemindedOnceAMinuteReopenedEveryThreeSeconds) {
  LostLine line;
  EXPECT_FALSE(line.lost());
  EXPECT_FALSE(LineReopenDue(line, 0, true));  // a line that is up is not reopened
  EXPECT_TRUE(LineWentAway(line, 1000));
  EXPECT_TRUE(line.lost());
  EXPECT_FALSE(LineWentAway(line, 1500));  // still the same loss
  // Every 3 s from the last failure, or at once when asked.
  EXPECT_FALSE(LineReopenDue(line, 4000, false));
  EXPECT_TRUE(LineReopenDue(line, 4500, false));
  EXPECT_FALSE(LineReopenDue(line, 7000, false));
  EXPECT_TRUE(LineReopenDue(line, 7000, true));
  EXPECT_TRUE(LineReopenDue(line, 10000, false));
  // The reminder a minute after the last log line, not before.
  EXPECT_FALSE(LineReminderDue(line, 60999));
  EXPECT_TRUE(LineReminderDue(line, 61000));
  EXPECT_FALSE(LineReminderDue(line, 62000));
  EXPECT_TRUE(LineReminderDue(line, 121000));
  EXPECT_EQ(LineCameBack(line, 130000), 129);
  EXPECT_FALSE(line.lost());
  EXPECT_FALSE(LineReminderDue(line, 500000));
}

TEST(LostLine, ALineThatComesAndGoesIsLoggedAtMostOnceAMinute) {
  LostLine line;
  int logged = 0;
  // Gone and back every 5 s for three minutes.
  for (int64_t t = 0; t < 180000; t += 5000) {
    if (LineWentAway(line, t)) ++logged;
    LineCameBack(line, t + 4000);
  }
  EXPECT_EQ(logged, 3);
}

}  // namespace
