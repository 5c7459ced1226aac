/*
 * Tests reading the calibration table config.txt and the offsets file config_offset.txt, and the
 * coefficient lookup SearchK. Each row gives a segment start and end, three points of watts and
 * counts, a directivity factor, four thresholds and eleven integers. Each coefficient is watts /
 * (counts + offset)^2, using the offsets KostFORW, KostREFL and KostPWRIN. The offsets must
 * therefore be set before a load; SetUp sets them. A row's segment runs from its start up to the
 * next row's start, so the last row only closes a segment. Outside every segment a lookup gives
 * 1.0, and with no table it gives built-in constants.
 */
#include "station/calibration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/works.h"
#include "settings/bad_rows.h"
#include "station/calibration_state.h"
#include "support/fresh_works.h"

namespace {

// A calibration line: segment start, a forward point of 1000 W at 860
// counts, reflected 100 W at 400, input 10 W at 50, the directivity factor,
// the four limits and the eleven integers 1..11.
std::string row(unsigned long freq, float kDir, const char* tail = nullptr) {
  // The end column is freq + 999 and is logged, but the lookups below stop at the next row's
  // start.
  std::string s = std::to_string(freq) + " " + std::to_string(freq + 999) +
                  " 1000 860 100 400 10 50 " + std::to_string(kDir) + " 5 20 150 1200";
  // A `tail` replaces the eleven integers, so a test can shorten or break the row.
  s += tail != nullptr ? tail : " 1 2 3 4 5 6 7 8 9 10 11";
  return s + "\n";
}

class Calibration : public ::testing::Test, public testing_support::FreshWorks {
 protected:
  // The same values that a missing offsets file gets as defaults.
  void SetUp() override {
    w.cal.KostPWRIN = 150;
    w.cal.KostFORW = 140;
    w.cal.KostREFL = 100;
  }
  // Each load replaces the whole table, so calRows counts only this text.
  void load(const std::string& text) {
    root.write("/opt/set/config.txt", text);
    ReadConfigFile(w);
  }
};

// More rows than the table holds, and a flood of bad ones: the table stops
// at its size and the log at a few lines and a summary.
TEST_F(Calibration, FloodOfRowsIsBounded) {
  std::string text;
  // Each point's counts equal minus its offset, which makes every denominator zero and rejects all
  // 300 rows.
  for (size_t i = 0; i < 300; ++i) text += "1 2 0 -140 0 -100 0 -150\n";  // zero denominators
  // Valid rows, 40 beyond the table size. They must stop at kCalRowsMax with one summary line.
  for (size_t i = 0; i < kCalRowsMax + 40; ++i) text += row(static_cast<uint32_t>(1000 * i), 0.5f);
  size_t before = root.platform().logLines().size();
  load(text);
  EXPECT_EQ(static_cast<size_t>(w.cal.calRows.load()), kCalRowsMax);
  std::vector<std::string> log = root.platform().logLines();
  // At most kShown bad-row lines, the "... and N more" line and the overflow line.
  EXPECT_LE(log.size() - before, static_cast<size_t>(BadRowLog::kShown) + 2);
  EXPECT_TRUE(logged("config.txt: ... and " + std::to_string(300 - BadRowLog::kShown) + " more"));
  EXPECT_TRUE(logged("config.txt: more than 10000 rows, 40 ignored"));
}

// Row 0 covers 1800000..3499999 and row 1 covers 3500000..6999999. At 7000000 the third row only
// closes a segment, so the result is 1.0.
TEST_F(Calibration, SegmentLookupByFrequency) {
  load(row(1800000, 0.25f) + row(3500000, 0.5f) + row(7000000, 0.75f));
  ASSERT_EQ(w.cal.calRows, 3);
  struct Case {
    int32_t freq;
    float kDir;  // 1.0 outside every segment
  } cases[] = {
      {1799999, 1.0f}, {1800000, 0.25f}, {3499999, 0.25f}, {3500000, 0.5f},
      {3600000, 0.5f}, {6999999, 0.5f},  {7000000, 1.0f},  {30000000, 1.0f},
  };
  for (const Case& c : cases) {
    w.op.Frequency = c.freq;
    EXPECT_FLOAT_EQ(SearchK(w, kCalDir), c.kDir) << c.freq;
  }
  w.op.Frequency = 3600000;
  // kFwd = 1000 / (860 + 140)^2 = 0.001.
  EXPECT_FLOAT_EQ(SearchK(w, kCalFwd), 0.001f);
  // kRefl = 100 / (400 + 100)^2 = 0.0004.
  EXPECT_FLOAT_EQ(SearchK(w, kCalRefl), 100.0f / (500.0f * 500.0f));
  // kPwrIn = 10 / (50 + 150)^2 = 0.00025. The unknown index 7 below gives 1.0.
  EXPECT_FLOAT_EQ(SearchK(w, kCalPwrIn), 10.0f / (200.0f * 200.0f));
  EXPECT_FLOAT_EQ(SearchK(w, 7), 1.0f);
}

// The leading ";" line is not counted. Each traced row shows low, high, kFwd, kRefl, kPwrIn and
// kDir, then the input point and the four thresholds.
TEST_F(Calibration, LogGivesTheCountThenEachRow) {
  load("; segments\n" + row(1800000, 0.25f) + row(3500000, 0.5f));
  EXPECT_TRUE(root.traced(
      "N row Config File 2 \n"
      "->1800000,1800999,0.0010000,0.0004000,0.0002500,0.2500000 (10.00,50.00) Soglie: PWIN 5.0, "
      "Corrente: 20.0, REFL: 150.0, FWD: 1200.0\n"
      "->3500000,3500999,"));
}

TEST_F(Calibration, BuiltInCoefficientsWithoutTable) {
  struct Case {
    int which;
    float k;
  } cases[] = {{kCalFwd, 5.156579e-06f},
               {kCalRefl, 3.3262754e-06f},
               {kCalPwrIn, 5.5078103e-06f},
               {kCalDir, -0.007f},
               {4, 1.0f},
               {-1, 1.0f}};
  // No file gives zero rows and a logged open failure, and each lookup falls back to its constant.
  // Unknown indexes 4 and -1 give 1.0.
  ReadConfigFile(w);  // no file
  EXPECT_EQ(w.cal.calRows, 0);
  EXPECT_TRUE(logged("can't open /opt/set/config.txt"));
  for (const Case& c : cases) EXPECT_FLOAT_EQ(SearchK(w, c.which), c.k) << c.which;
}

// A single row has no next start, so no frequency falls inside its segment.
TEST_F(Calibration, OneRowClosesNoSegment) {
  load(row(1800000, 0.25f));
  w.op.Frequency = 1800000;
  EXPECT_FLOAT_EQ(SearchK(w, kCalDir), 1.0f);
}

// Five ";" lines are skipped and leave five rows. An empty line still counts as a row of zeros, so
// the second load has 3 rows with row 1 at 0.
TEST_F(Calibration, CommentsAreSkippedAndEmptyLinesAreRows) {
  load("; calibration\n" + row(1800000, 0.1f) + ";\n" + row(3500000, 0.2f) + row(7000000, 0.3f) +
       "; end\n" + row(10100000, 0.4f) + row(14000000, 0.5f));
  EXPECT_EQ(w.cal.calRows, 5);
  load(row(1800000, 0.1f) + "\n" + row(3500000, 0.2f));
  EXPECT_EQ(w.cal.calRows, 3);
  EXPECT_EQ(w.cal.calTab[1].freqLow, 0u);
}

TEST_F(Calibration, RowFieldsAsRead) {
  // Numbers may be hexadecimal: 0x1B7740 reads as 1800000.
  load(
      "0x1B7740 0x1E847F 1000 860 100 400 10 50 -0.007 5 20 150 1200 "
      "10 11 12 13 14 15 16 17 18 19 20\n");
  ASSERT_EQ(w.cal.calRows, 1);
  const CalRow& r = w.cal.calTab[0];
  EXPECT_EQ(r.freqLow, 1800000u);
  EXPECT_EQ(r.freqHigh, 1999999u);
  EXPECT_FLOAT_EQ(r.kFwd, 0.001f);
  EXPECT_FLOAT_EQ(r.kDir, -0.007f);
  EXPECT_FLOAT_EQ(r.thrPwrIn, 5.0f);
  EXPECT_FLOAT_EQ(r.thrCurrent, 20.0f);
  EXPECT_FLOAT_EQ(r.thrRefl, 150.0f);
  EXPECT_FLOAT_EQ(r.thrFwd, 1200.0f);
  // Columns 14..24 land in fields 10, 15, 11, 16, 12, 17, 13, 18, 14, 19, 20.
  const int32_t expected[11] = {10, 12, 14, 16, 18, 11, 13, 15, 17, 19, 20};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(r.extra[i], expected[i]) << "field " << 10 + i;
}

// Missing columns read as 0 and a comma ends the row. A trailing CR still lets the last integer
// parse. Text with no number still makes one row, all zeros.
TEST_F(Calibration, ShortOrBrokenRowsFillWithZero) {
  struct Case {
    const char* line;
    float thrFwd;
    int32_t lastExtra;
  } cases[] = {
      {"1800000 1999999 1000 860 100 400 10 50 0 5 20 150\n", 0.0f, 0},
      {"1800000 1999999 1000 860 100 400 10 50 0 5 20 150 1200 1 2\n", 1200.0f, 0},
      // A comma is no separator: the row ends there.
      {"1800000 1999999 1000 860 100 400 10 50 0 5 20 150 1200,1 2 3 4 5 6 7 8 9 10 11\n", 1200.0f,
       0},
      {"1800000 1999999 1000 860 100 400 10 50 0 5 20 150 1200 1 2 3 4 5 6 7 8 9 10 11\r\n",
       1200.0f, 11},
      // Garbage reads no number at all: a row of zeros.
      {"garbage 1800000 1000\n", 0.0f, 0},
      {"\x01\xfe\x7f#%\n", 0.0f, 0},
  };
  for (const Case& c : cases) {
    load(c.line);
    ASSERT_EQ(w.cal.calRows, 1) << c.line;
    EXPECT_FLOAT_EQ(w.cal.calTab[0].thrFwd, c.thrFwd) << c.line;
    EXPECT_EQ(w.cal.calTab[0].extra[10], c.lastExtra) << c.line;
  }
}

TEST_F(Calibration, ZeroDenominatorRowIsSkipped) {
  // 860 counts against an offset of -860 would give an infinite coefficient.
  w.cal.KostFORW = -860;
  load(row(1800000, 0.1f) + row(3500000, 0.2f));
  EXPECT_EQ(w.cal.calRows, 0);
  EXPECT_TRUE(logged("zero denominator"));
  w.cal.KostFORW = 140;
  // The input point at -150 counts meets the offset of 150.
  load(row(1800000, 0.1f) + "2000000 2 3 4 5 6 7 -150\n" + row(3500000, 0.2f));
  EXPECT_EQ(w.cal.calRows, 2);
}

// Row i has kDir 0.0001 * i. The frequency 1000000 + 1000 * 4321 + 500 lies inside segment 4321
// and gives 0.4321.
TEST_F(Calibration, ThousandsOfRows) {
  constexpr int kRows = 5000;
  std::string text;
  for (int i = 0; i < kRows; ++i) text += row(1000000ul + 1000ul * i, 0.0001f * i);
  load(text);
  ASSERT_EQ(w.cal.calRows, kRows);
  struct Case {
    int32_t freq;
    float kDir;
  } cases[] = {
      {1000000, 0.0f},
      {1000000 + 1000 * 4321 + 500, 0.4321f},
      {1000000 + 1000 * (kRows - 2), 0.0001f * (kRows - 2)},
      {1000000 + 1000 * (kRows - 1), 1.0f},  // the last row only closes a segment
  };
  for (const Case& c : cases) {
    w.op.Frequency = c.freq;
    EXPECT_NEAR(SearchK(w, kCalDir), c.kDir, 1e-6) << c.freq;
  }
}

TEST_F(Calibration, LongLineIsCutNotSplit) {
  std::string line = row(1800000, 0.1f);
  // 400 spaces push "7000000" past the line buffer. It must be dropped rather than read as an
  // extra row, so the count stays 2.
  line.insert(line.size() - 1, std::string(400, ' ') + "7000000");
  load(line + row(3500000, 0.2f));
  EXPECT_EQ(w.cal.calRows, 2);
}

// A missing offsets file gets 150, 140 and 100, which are written back between a remount to
// read-write and a remount to read-only, and no other command.
TEST_F(Calibration, MissingOffsetFileGetsDefaultsAndIsWritten) {
  LoadConfigOffsetFile(w);
  EXPECT_EQ(w.cal.KostPWRIN, 150);
  EXPECT_EQ(w.cal.KostFORW, 140);
  EXPECT_EQ(w.cal.KostREFL, 100);
  EXPECT_EQ(root.read("/opt/set/config_offset.txt"),
            "KostPWRIN: 150\nKostFORW: 140\nKostREFL: 100\n");
  auto cmds = root.platform().commands();
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0], "mount -o remount defaults,rw /opt/set");
  EXPECT_EQ(cmds[1], "mount -v -n -o remount -r /opt/set");
}

// An offset file that is there but cannot be read keeps the board's
// measured offsets: the defaults are used and nothing is written.
TEST_F(Calibration, UnreadableOffsetFileIsLeftAlone) {
  const std::string real = root.path("/opt/set/config_offset.txt");
  // A directory at the path makes the file present but unreadable. After the load it must still be
  // a directory.
  ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
  LoadConfigOffsetFile(w);
  EXPECT_EQ(w.cal.KostPWRIN, 150);
  EXPECT_EQ(w.cal.KostFORW, 140);
  EXPECT_EQ(w.cal.KostREFL, 100);
  EXPECT_TRUE(root.platform().commands().empty());
  EXPECT_TRUE(logged("can't read /opt/set/config_offset.txt: not a regular file"));
  struct stat st {};
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Each load first resets all three offsets, so a missing key reads 0 rather than the SetUp value.
// Values follow C prefixes (0x20 is 32, 010 is 8). "Key:" with no space, an unknown key, or "x"
// gives 0, as does a value beyond 32 bits.
TEST_F(Calibration, OffsetFileValues) {
  struct Case {
    const char* text;
    int32_t pwrIn, fwd, refl;
  } cases[] = {
      {"KostPWRIN: 151\nKostFORW: 141\nKostREFL: 101\n", 151, 141, 101},
      {"KostFORW: 0x20\r\nKostREFL: 010\n", 0, 32, 8},  // missing key stays 0
      {"KostPWRIN:151\nkostfwd: 3\nKostREFL: x\n", 0, 0, 0},
      {"KostPWRIN: -5\nKostFORW: 99999999999\n", -5, 0, 0},
  };
  for (const Case& c : cases) {
    root.write("/opt/set/config_offset.txt", c.text);
    LoadConfigOffsetFile(w);
    EXPECT_EQ(w.cal.KostPWRIN, c.pwrIn) << c.text;
    EXPECT_EQ(w.cal.KostFORW, c.fwd) << c.text;
    EXPECT_EQ(w.cal.KostREFL, c.refl) << c.text;
  }
  EXPECT_TRUE(root.platform().commands().empty());  // an existing file is not rewritten
}

}  // namespace
