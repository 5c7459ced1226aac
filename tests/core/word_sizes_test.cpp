// What differs between this machine's 64-bit build and the board's 32-bit
// one, checked on both (the board's build runs these tests under qemu).
#include <linux/input.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>

#include <gtest/gtest.h>

#include "input/keyboard.h"

namespace {

TEST(WordSizes, FileOffsetsAndInodeNumbersAre64Bit) {
  // Without it a 32-bit readdir fails on a file system with large inode
  // numbers, and the USB stick's filter files are not listed.
  EXPECT_EQ(sizeof(off_t), 8u);
  EXPECT_EQ(sizeof(ino_t), 8u);
}

TEST(WordSizes, SixtyFourBitSharedValuesNeedNoLock) {
  // The shared record's clocks and scales are read by one thread while
  // another writes them: whole values, never a torn half.
  EXPECT_TRUE(std::atomic<int64_t>::is_always_lock_free);
  EXPECT_TRUE(std::atomic<double>::is_always_lock_free);
}

TEST(WordSizes, KeyboardEventsAreThePlatformsOwnSize) {
  // Two longs of time, then type, code and value: 16 bytes on the board,
  // 24 here. The keyboard reads whole events of that size.
  EXPECT_EQ(sizeof(input_event), 2 * sizeof(long) + 8);
  EXPECT_EQ(InputEventAssembler::kEventBytes, sizeof(input_event));
}

}  // namespace
