/*
 * Tests the tuner's frequency grid and its tune memory. AtuIdxSearch maps a frequency to a slot
 * and reports the segment around it, and AtuFreqfromIdx maps a slot back to a frequency. The
 * fixture fills the per-antenna RAM table inside Works through SaveTuneValsuTabRam. SearchBestTune
 * and EsisteTuneValInTabRam look for stored entries near a slot. SaveTabAtu and LoadTabAtu write
 * and parse the per-antenna, per-band text files under the test root, and LoadTuneFromMEM and
 * InsertTuneToMem move entries between the table and the live TuneVal.
 */
#include "tuner/tune_memory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/works.h"
#include "settings/bad_rows.h"
#include "stand_in_services.h"
#include "support/test_root.h"
#include "tuner/tune_grid.h"
#include "tuner/tune_value.h"

namespace {

TEST(TuneGrid, SlotsOfFrequencies) {
  struct Case {
    int32_t frequency;
    int slot;
    int32_t segStart;
  } cases[] = {
      {1800000, 900, 1800000},    {1800999, 900, 1800000},
      {1801000, 901, 1800000},    {1999999, 1000, 1800000},
      {7074000, 2115, 7000000},   {14074000, 3117, 14000000},
      {53999999, 4649, 50000000}, {3500000, 1375, 3500000},
      {3498000, 1375, 2000000},   {0, 0, 0},
      {54000000, 4649, 50000000}, {54100000, 4652, 50000000},
  };
  for (const Case& c : cases) {
    int32_t start = 0, end = 0;
    int first = 0, last = 0;
    EXPECT_EQ(AtuIdxSearch(c.frequency, &start, &end, &first, &last), c.slot) << c.frequency;
    EXPECT_EQ(start, c.segStart) << c.frequency;
  }
  // 3600000 lies in the 3.5 to 4.0 MHz segment, whose slots run from 1375 up to its end slot 1500.
  int32_t start, end;
  int first, last;
  AtuIdxSearch(3600000, &start, &end, &first, &last);
  EXPECT_EQ(end, 4000000);
  EXPECT_EQ(first, 1375);
  EXPECT_EQ(last, 1500);
}

// Every segment of the grid: its frequencies and its slot numbers.
TEST(TuneGrid, SegmentsAndTheirSlots) {
  struct Case {
    int32_t start, end;
    int first, endSlot;
  } cases[] = {
      {0, 1800000, 0, 900},
      {1800000, 2000000, 900, 1000},
      {2000000, 3500000, 1000, 1375},
      {3500000, 4000000, 1375, 1500},
      {4000000, 5330000, 1500, 1766},
      {5330000, 5400000, 1766, 1780},
      {5400000, 7000000, 1780, 2100},
      {7000000, 7300000, 2100, 2160},
      {7300000, 10100000, 2160, 2720},
      {10100000, 10150000, 2720, 2725},
      {10150000, 14000000, 2725, 3110},
      {14000000, 14350000, 3110, 3145},
      {14350000, 18000000, 3145, 3510},
      {18000000, 18170000, 3510, 3527},
      {18170000, 21000000, 3527, 3810},
      {21000000, 21500000, 3810, 3835},
      {21500000, 24850000, 3835, 3969},
      {24850000, 25000000, 3969, 3975},
      {25000000, 28000000, 3975, 4095},
      {28000000, 29700000, 4095, 4163},
      {29700000, 50000000, 4163, 4569},
      {50000000, 54000000, 4569, 4649},
  };
  for (const Case& c : cases) {
    // Every output starts at -1, so each check proves the call wrote that output rather than
    // leaving a default in place.
    int32_t start = -1, end = -1;
    int first = -1, endSlot = -1;
    EXPECT_EQ(AtuIdxSearch(c.start, &start, &end, &first, &endSlot), c.first) << c.start;
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end) << c.start;
    EXPECT_EQ(first, c.first) << c.start;
    EXPECT_EQ(endSlot, c.endSlot) << c.start;
    // The first slot of every segment maps back to exactly the segment's start frequency.
    EXPECT_EQ(AtuFreqfromIdx(c.first), c.start);
    // The last frequency of the segment stays in it.
    AtuIdxSearch(c.end - 1, &start, nullptr, nullptr, nullptr);
    EXPECT_EQ(start, c.start) << c.end - 1;
  }
}

// Slot 4649 is 54 MHz, the end of the last segment. Slots past it keep the 50 kHz step, so 4999 is
// 54 MHz + 350 × 50 kHz = 71.5 MHz. The round trip stops before 4649.
TEST(TuneGrid, FrequencyOfSlots) {
  EXPECT_EQ(AtuFreqfromIdx(2115), 7075000);
  EXPECT_EQ(AtuFreqfromIdx(900), 1800000);
  EXPECT_EQ(AtuFreqfromIdx(4649), 54000000);
  EXPECT_EQ(AtuFreqfromIdx(4650), 54050000);
  EXPECT_EQ(AtuFreqfromIdx(4999), 71500000);
  // Every slot of the grid maps back to itself.
  for (int slot = 0; slot < 4649; ++slot)
    ASSERT_EQ(AtuIdxSearch(AtuFreqfromIdx(slot), nullptr, nullptr, nullptr, nullptr), slot);
}

// Each test gets a fresh test root for file and platform calls and a fresh Works, so tables, logs
// and traces start empty.
class TuneMemory : public ::testing::Test {
 protected:
  testing_support::TestRoot root;
  std::unique_ptr<Works> works = std::make_unique<Works>(sim::StandInServices());
  // Stores an entry marked present (1) with the given mode and steps into one slot of one
  // antenna's table.
  void put(int slot, uint8_t mode, uint16_t L, uint16_t C, int antenna = 0) {
    SaveTuneValsuTabRam(TuneMemEntry{1, mode, L, C}, slot, antenna, *works);
  }
};

// The first argument gives the band suffix and the second the antenna number. Bands 0 and 20 both
// give the file without a band suffix, and antenna 7 gives the same antenna part as antenna 2.
TEST_F(TuneMemory, FileNames) {
  EXPECT_EQ(TuneFileName(0, 0), "/opt/set/atu_ant1.txt");
  EXPECT_EQ(TuneFileName(1, 0), "/opt/set/atu_ant1_b1.txt");
  EXPECT_EQ(TuneFileName(19, 2), "/opt/set/atu_ant3_b19.txt");
  EXPECT_EQ(TuneFileName(20, 1), "/opt/set/atu_ant2.txt");
  EXPECT_EQ(TuneFileName(5, 7), "/opt/set/atu_ant3_b5.txt");
}

// Slot 1402 is two slots from both 1400 and 1404, and the lower slot wins. 1403 is nearer to 1404.
// EsisteTuneValInTabRam answers 0 when an entry is found inside the segment bounds. It answers 1,
// while SearchBestTune answers -1, when the only entry (2120) lies outside 1375 to 1500.
TEST_F(TuneMemory, NearestMemoryStaysInSegmentAndTiesGoLow) {
  put(1400, 1, 10, 20);
  put(1404, 1, 11, 21);
  EXPECT_EQ(SearchBestTune(*works, 1402, 1375, 1500, 0), 1400);
  EXPECT_EQ(SearchBestTune(*works, 1403, 1375, 1500, 0), 1404);
  EXPECT_EQ(EsisteTuneValInTabRam(*works, 1402, 1375, 1500, 0), 0);
  // Entries only in the 7 MHz segment: nothing for 3.5 MHz.
  put(2120, 2, 1, 1, 1);
  EXPECT_EQ(SearchBestTune(*works, 1402, 1375, 1500, 1), -1);
  EXPECT_EQ(EsisteTuneValInTabRam(*works, 1402, 1375, 1500, 1), 1);
}

// A stored mode 3 comes back as mode 1 with its steps kept. Slots 5000 and -1 are outside the
// table and read as absent.
TEST_F(TuneMemory, BypassLoadsAsCl) {
  put(3117, 3, 100, 200);
  TuneMemEntry e = LoadTuneValFromTabRam(3117, 0, *works);
  EXPECT_EQ(e.mode, 1);
  EXPECT_EQ(e.L, 100);
  EXPECT_EQ(e.C, 200);
  EXPECT_EQ(LoadTuneValFromTabRam(5000, 0, *works).present, 0);
  EXPECT_EQ(LoadTuneValFromTabRam(-1, 0, *works).present, 0);
}

// Each line holds slot, slot frequency, present, mode, L and C, written in slot order. The write
// to slot 5000 changes nothing, and the file for band 3 of antenna index 1 is named atu_ant2_b3.
TEST_F(TuneMemory, SaveWritesPresentEntriesWithSlotFrequencies) {
  put(2115, 2, 33, 44, 1);
  put(900, 1, 1, 2, 1);
  SaveTuneValsuTabRam(TuneMemEntry{1, 1, 5, 5}, 5000, 1, *works);  // ignored
  SaveTabAtu(*works, 3, 1);
  EXPECT_EQ(root.read("/opt/set/atu_ant2_b3.txt"), "900 1800000 1 1 1 2\n2115 7075000 1 2 33 44\n");
}

TEST_F(TuneMemory, SaveWritesNothingWhilePartitionStaysReadOnly) {
  root.platform().answer("mount -o remount defaults,rw", [](const std::string&) {
    return plat::ShellResult{32, ""};
  });
  root.write("/opt/set/atu_ant1.txt", "900 1800000 1 1 1 2\n");
  put(2115, 2, 33, 44);
  SaveTabAtu(*works, 0, 0);
  EXPECT_EQ(root.read("/opt/set/atu_ant1.txt"), "900 1800000 1 1 1 2\n");
  EXPECT_TRUE(root.logged("can't mount rw /opt/set/ error 32"));
  EXPECT_TRUE(root.traced("can't mount rw /opt/set/ error 32\n"));
}

// Comment lines, CRLF endings, out-of-range slots, out-of-range or too few fields, and numbers too
// large to hold are all rejected line by line. Slot 77 shows that the load empties the table
// before reading.
TEST_F(TuneMemory, LoadReadsTheFileAsWritten) {
  std::string text = "; tune memory\r\n2115 7075000 1 2 33 44\r\n";
  text += "-4 0 1 1 1 1\n5000 0 1 1 1 1\n";         // slots out of range
  text += "12 0 1 1 9999 1\n13 0 1 7 1 1\n14 0\n";  // fields out of range, too few
  text += "garbage\n0x20 1 1 1 1 1\n010 0 1 2 3 4\n";
  text += "99999999999999999999 0 1 1 1 1\n15 0 1 1 99999999999999999999 1\n";  // huge
  text += "16,32000,2,1,5,6\n17, 34000 ,1, 2,7 ,8\n18 0 256 1 1 1\n";  // commas; present kept
  root.write("/opt/set/atu_ant1.txt", text);
  put(77, 1, 1, 1);  // cleared by the load
  LoadTabAtu(*works, 0, 0);
  EXPECT_EQ(LoadTuneValFromTabRam(77, 0, *works).present, 0);
  TuneMemEntry e = LoadTuneValFromTabRam(2115, 0, *works);
  EXPECT_EQ(e.present, 1);
  EXPECT_EQ(e.L, 33);
  EXPECT_EQ(e.C, 44);
  // Slot 12 has L 9999, slot 13 has mode 7, slot 14 has too few fields and slot 15 has a huge C.
  // None of them is stored.
  for (int slot : {12, 13, 14, 15})
    EXPECT_EQ(LoadTuneValFromTabRam(slot, 0, *works).present, 0) << slot;
  // Decimal only: "010" is slot 10, "0x20" is slot 0 followed by garbage.
  EXPECT_EQ(LoadTuneValFromTabRam(10, 0, *works).C, 4);
  EXPECT_NE(root.platform().traceText().find("LoadTabAtu Errore idx\n"), std::string::npos);
  // Commas separate fields as blanks do; the present field stays as read.
  TuneMemEntry commas = LoadTuneValFromTabRam(16, 0, *works);
  EXPECT_EQ(commas.present, 2);
  EXPECT_EQ(commas.mode, 1);
  EXPECT_EQ(commas.L, 5);
  EXPECT_EQ(commas.C, 6);
  TuneMemEntry spaced = LoadTuneValFromTabRam(17, 0, *works);
  EXPECT_EQ(spaced.present, 1);
  EXPECT_EQ(spaced.mode, 2);
  EXPECT_EQ(spaced.C, 8);
  EXPECT_EQ(LoadTuneValFromTabRam(18, 0, *works).present, 0);  // no byte holds 256
  // Saving again writes the comma-separated lines with blanks and keeps the present value 2 as
  // read.
  SaveTabAtu(*works, 0, 0);
  EXPECT_NE(root.read("/opt/set/atu_ant1.txt").find("\n16 32000 2 1 5 6\n17 34000 1 2 7 8\n"),
            std::string::npos);
}

// A table of bad lines: the first few are logged, then one summary; the
// board's own message for a slot out of range likewise.
TEST_F(TuneMemory, FloodOfBadLinesIsBounded) {
  struct Case {
    const char* line;
    const char* traced;
  } cases[] = {
      {"1 2 3\n", nullptr},
      {"9999 0 1 1 1 1\n", "LoadTabAtu Errore idx\n"},
      {"10 0 1 7 1 1\n", nullptr},
  };
  // Each case uses its own root and Works, so the log and trace counts belong to that case's 5000
  // copies of one bad line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    testing_support::TestRoot here;
    auto x = std::make_unique<Works>(sim::StandInServices());
    std::string text;
    for (int i = 0; i < 5000; ++i) text += c.line;
    here.write("/opt/set/atu_ant1.txt", text);
    LoadTabAtu(*x, 0, 0);
    size_t logLines = here.platform().logLines().size();
    // At most kShown lines are logged individually, plus one summary line counting the rest.
    EXPECT_LE(logLines, static_cast<size_t>(BadRowLog::kShown) + 1);
    EXPECT_TRUE(here.logged("/opt/set/atu_ant1.txt: ... and " +
                            std::to_string(5000 - BadRowLog::kShown) + " more"));
    if (c.traced != nullptr) {
      std::string t = here.platform().traceText();
      size_t n = 0;
      for (size_t p = t.find(c.traced); p != std::string::npos; p = t.find(c.traced, p + 1)) ++n;
      EXPECT_EQ(n, static_cast<size_t>(BadRowLog::kShown));
    }
  }
}

TEST_F(TuneMemory, OnlyTheFirst5000LinesCount) {
  // 6000 lines: the first holds a slot out of range (skipped, but counted),
  // then slots 1..4999 with C 1, then slots 0..999 again with C 2. Comments
  // in between do not count.
  std::string text;
  for (int i = 0; i < 6000; ++i) {
    if (i % 997 == 0) text += "; comments do not count\n";
    if (i == 0) {
      text += "5000 0 1 1 1 1\n";
      continue;
    }
    text += std::to_string(i % 5000) + " 0 1 1 1 " + (i < 5000 ? "1" : "2") + "\n";
  }
  root.write("/opt/set/atu_ant1.txt", text);
  LoadTabAtu(*works, 0, 0);
  int present = 0;
  for (int slot = 0; slot < 5000; ++slot)
    present += LoadTuneValFromTabRam(slot, 0, *works).present != 0;
  EXPECT_EQ(present, 4999);
  EXPECT_EQ(LoadTuneValFromTabRam(4999, 0, *works).C, 1);     // line 5000 is read
  EXPECT_EQ(LoadTuneValFromTabRam(0, 0, *works).present, 0);  // line 5001 is not
  EXPECT_EQ(LoadTuneValFromTabRam(1, 0, *works).C, 1);
  EXPECT_NE(root.platform().traceText().find("LoadTabAtu Errore idx\n"), std::string::npos);
}

// 3603000 is 1375 + 103000 / 4000 = 1375 + 25.75, which gives slot 1401. Its nearest entry is
// 1400, loaded as C 300 and L 120 in LC mode. A second call that finds the same tune already set
// returns false and traces nothing.
TEST_F(TuneMemory, LoadAppliesTheNearestMemoryOnce) {
  works->op.Frequency = 3603000;  // slot 1401 of the 3.5 MHz segment
  put(1400, 2, 120, 300);
  works->tuner.TuneVal = MakeTuneValue(5, 6, kTuneModeCL);
  EXPECT_TRUE(LoadTuneFromMEM(*works, 0));
  EXPECT_EQ(works->tuner.TuneVal, MakeTuneValue(300, 120, kTuneModeLC));
  std::string t = root.platform().traceText();
  EXPECT_NE(t.find("MEMTUNE: load a Tune for 3603000 idx:1401 -> C 300 I 120"), std::string::npos);
  // The same tune again: nothing new, nothing logged.
  EXPECT_FALSE(LoadTuneFromMEM(*works, 0));
  EXPECT_EQ(root.platform().traceText(), t);
}

// A stored bypass entry is applied as CL with its steps, and the bypass flag is cleared.
TEST_F(TuneMemory, StoredBypassLoadsAsClWithItsSteps) {
  works->op.Frequency = 14074000;  // slot 3117
  put(3117, kTuneModeBypass, 100, 200);
  works->tuner.TuneVal = MakeTuneValue(5, 6, kTuneModeLC);
  EXPECT_TRUE(LoadTuneFromMEM(*works, 0));
  EXPECT_EQ(works->tuner.TuneVal, MakeTuneValue(200, 100, kTuneModeCL));
  EXPECT_EQ(works->tuner.TuneMode, kTuneModeCL);
  EXPECT_EQ(works->op.TuneBypass, 0);
}

// 7074000 is slot 2115. The live tune is stored there and band 2 of antenna index 0 is rewritten,
// with C 44 and L 33 written as fields L 33 and C 44.
TEST_F(TuneMemory, InsertStoresThePresentTuneAndRewritesTheFile) {
  works->op.Frequency = 7074000;
  works->tuner.TuneVal = MakeTuneValue(44, 33, kTuneModeLC);
  InsertTuneToMem(*works, 2, 0);
  TuneMemEntry e = LoadTuneValFromTabRam(2115, 0, *works);
  EXPECT_EQ(e.present, 1);
  EXPECT_EQ(e.mode, kTuneModeLC);
  EXPECT_EQ(root.read("/opt/set/atu_ant1_b2.txt"), "2115 7075000 1 2 33 44\n");
}

}  // namespace
