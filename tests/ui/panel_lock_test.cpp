#include <gtest/gtest.h>

#include "ui/panel_state.h"

// The bank and antenna keys refuse while the amplifier transmits or its
// protection has tripped, and while the board reports a wake-up event.
TEST(PanelLock, TransmitAlarmLatchOrWakeUpLocks) {
  struct Case {
    uint8_t flags2, flags4;
    bool locked;
  } cases[] = {
      {0, 0, false},
      {kSt2Transmit, 0, true},
      {kSt2Alarm, 0, true},
      {kSt2AlarmLatch, 0, true},
      {kSt2ProtBypass, 0, false},  // a bypassed amplifier alone does not lock
      {0, kSt4WakeUp, true},
      {0, static_cast<uint8_t>(~kSt4WakeUp), false},  // no other bit of stFlags4 is read
  };
  for (const Case& c : cases) {
    Measurements m;
    m.stFlags2 = c.flags2;
    m.stFlags4 = c.flags4;
    EXPECT_EQ(isPanelLocked(m), c.locked) << int(c.flags2) << " " << int(c.flags4);
  }
}
