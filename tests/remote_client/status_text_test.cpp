// The 58-byte status text read into its values: every field, each odd
// field on its own, and texts of the wrong length.
#include "status_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace remote_client {
namespace {

// A text as the amplifier writes it: 20 m band, data link, attenuator 1,
// antenna 2, tuner in line, SWR 1.5 at 50 W from 2.5 W, 45.5 C, 13.8 V,
// 8.2 A, bank 3, no error.
std::string sample() {
  std::string t = "20m 1110T0001.50050.00002.5045.513.808.2030";
  t += "1.23 V1.00    ";
  t += '\0';
  return t;
}

std::string with(size_t pos, const std::string& field) {
  std::string t = sample();
  t.replace(pos, field.size(), field);
  return t;
}

TEST(StatusText, EveryFieldOfTheText) {
  const std::string text = sample();
  ASSERT_EQ(text.size(), kStatusTextLen);
  AmpStatus s;
  ASSERT_TRUE(DecodeStatus(text, s));
  EXPECT_EQ(s.bad, "");
  EXPECT_EQ(s.band, "20m");
  EXPECT_EQ(s.workMode, 1);
  EXPECT_EQ(s.attenuator, 1);
  EXPECT_EQ(s.antenna, 2);
  EXPECT_FALSE(s.ampBypass);
  EXPECT_EQ(s.tuner, 'T');
  EXPECT_FALSE(s.tuneRunning);
  EXPECT_DOUBLE_EQ(s.swr, 1.5);
  EXPECT_DOUBLE_EQ(s.fwdW, 50.0);
  EXPECT_DOUBLE_EQ(s.inputW, 2.5);
  EXPECT_DOUBLE_EQ(s.heatsinkC, 45.5);
  EXPECT_DOUBLE_EQ(s.supplyV, 13.8);
  EXPECT_DOUBLE_EQ(s.currentA, 8.2);
  EXPECT_EQ(s.bank, 3);
  EXPECT_EQ(s.newestError, -1);
  EXPECT_EQ(s.versions, "1.23 V1.00");
}

TEST(StatusText, EachFieldOnItsOwn) {
  const struct {
    size_t pos;
    std::string field;
    std::function<bool(const AmpStatus&)> check;
    const char* bad;  // the field named unreadable, or ""
  } cases[] = {
      {0, "----", [](const AmpStatus& s) { return s.band.empty(); }, ""},
      {0, "160m", [](const AmpStatus& s) { return s.band == "160m"; }, ""},
      {4, "2", [](const AmpStatus& s) { return s.workMode == 2; }, ""},
      {4, "7", [](const AmpStatus& s) { return s.workMode == -1; }, "work_mode"},
      {5, "3", [](const AmpStatus& s) { return s.attenuator == 3; }, ""},
      {6, "0", [](const AmpStatus& s) { return s.antenna == 1; }, ""},
      {6, "x", [](const AmpStatus& s) { return s.antenna == -1; }, "antenna"},
      {7, "1", [](const AmpStatus& s) { return s.ampBypass; }, ""},
      {8, "B", [](const AmpStatus& s) { return s.tuner == 'B'; }, ""},
      {8, "N", [](const AmpStatus& s) { return s.tuner == 'N'; }, ""},
      {8, "Q", [](const AmpStatus& s) { return s.tuner == '?'; }, "tuner"},
      {9, "1", [](const AmpStatus& s) { return s.tuneRunning; }, ""},
      {57, std::string(1, '\1'), [](const AmpStatus& s) { return s.tuneRunning; }, ""},
      // No measurement, and protection's 100.
      {10, "000.00", [](const AmpStatus& s) { return s.swr == 0.0; }, ""},
      {10, "100.00", [](const AmpStatus& s) { return s.swr == 100.0; }, ""},
      {10, "1.5x00", [](const AmpStatus& s) { return std::isnan(s.swr); }, "swr"},
      // Values wider than their columns arrive cut.
      {16, "1000.0", [](const AmpStatus& s) { return s.fwdW == 1000.0; }, ""},
      {28, "101.", [](const AmpStatus& s) { return s.heatsinkC == 101.0; }, ""},
      {28, "-5.0", [](const AmpStatus& s) { return s.heatsinkC == -5.0; }, ""},
      {32, " 9.6", [](const AmpStatus& s) { return s.supplyV == 9.6; }, ""},
      {36, "    ", [](const AmpStatus& s) { return std::isnan(s.currentA); }, "current_a"},
      {40, "19", [](const AmpStatus& s) { return s.bank == 19; }, ""},
      // The newest error is its code + 1 as a byte.
      {42, std::string(1, '\x01'), [](const AmpStatus& s) { return s.newestError == 0; }, ""},
      {42, std::string(1, '\x10'), [](const AmpStatus& s) { return s.newestError == 15; }, ""},
      {42, std::string(1, '\x1c'), [](const AmpStatus& s) { return s.newestError == 27; }, ""},
      {42, std::string(1, '\x1d'), [](const AmpStatus& s) { return s.newestError == -1; },
       "newest_error"},
  };
  for (const auto& c : cases) {
    AmpStatus s;
    ASSERT_TRUE(DecodeStatus(with(c.pos, c.field), s));
    EXPECT_TRUE(c.check(s)) << c.pos << " '" << c.field << "'";
    EXPECT_EQ(s.bad, c.bad) << c.pos << " '" << c.field << "'";
    // Only the field itself changes.
    if (c.pos != 36) {
      EXPECT_DOUBLE_EQ(s.currentA, 8.2);
    }
  }
}

TEST(StatusText, WrongLengthIsRefused) {
  AmpStatus s;
  EXPECT_FALSE(DecodeStatus(sample().substr(0, 57), s));
  EXPECT_NE(s.bad.find("57"), std::string::npos);
  EXPECT_FALSE(DecodeStatus(sample() + "x", s));
  EXPECT_FALSE(DecodeStatus("", s));
  ASSERT_TRUE(DecodeStatus(sample(), s));
  EXPECT_EQ(StatusLine(s).rfind("status band=20m mode=1 att=1 ant=2 ", 0), 0u);
}

}  // namespace
}  // namespace remote_client
