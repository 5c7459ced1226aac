/*
 * Checks Sys_Crc8Calculation against fixed strings, including the empty one, which must give 0.
 */
#include "amplink/crc8.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Crc8, KnownValues) {
  struct Case {
    const char* text;
    uint8_t crc;
  } cases[] = {{"123456789", 0xA1}, {"ST;", 0x4d}, {"VSM;", 0xc2}, {"", 0x00}};
  for (const Case& c : cases)
    EXPECT_EQ(Sys_Crc8Calculation(c.text, std::strlen(c.text)), c.crc) << c.text;
}
