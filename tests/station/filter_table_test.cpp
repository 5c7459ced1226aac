/*
 * Tests the relay filter table of eight rows (start, stop, enabled): loading from kFilterPath,
 * saving under a fixed comment line, picking the relay for the current frequency, and the panel
 * editor for one row. Bit i of relayByte selects row i. The first row with enabled 1 whose
 * start..stop range holds the frequency wins, and kLinkRelays is queued only when the byte
 * changes. The editor works on panel copies (filterLow, filterHigh, filterFlag); FilterSaveRow
 * writes them back, saves the file and selects the relay again.
 */
#include "station/filter_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station_fixture.h"

using station_test::StationTest;

namespace {

using Cmds = std::vector<int32_t>;

// The exact first line that SaveTabFiltri writes.
const char kComment[] =
    ";Fstart(hz)\tFstop         enabled   : 1= abilitata, l'ordine delle righe corrisponde al "
    "filtro di attivazione   j23 ultimo by pass (0 ,54000000)  verso esterno\n";

class FilterTest : public StationTest {
 protected:
  // Clears all eight rows, then fills them from the top.
  void setRows(std::initializer_list<FilterRow> rows) {
    int i = 0;
    for (FilterRow& r : w.station.tabFiltri) r = {0, 0, 0};
    for (const FilterRow& r : rows) w.station.tabFiltri[i++] = r;
  }
};

TEST_F(FilterTest, MissingFileLeavesEveryRowDisabled) {
  // Rows filled beforehand show that a missing file disables every row rather than keeping old
  // rows.
  for (FilterRow& r : w.station.tabFiltri) r = {1, 100000000, 1};
  LoadTabFiltri(w);
  for (const FilterRow& r : w.station.tabFiltri) EXPECT_EQ(r.enabled, 0);
  EXPECT_NE(traceText().find("Filter File not FOUND!!\n"), std::string::npos);
  w.thresh.relayByte = 4;
  w.op.Frequency = 7000000;
  SetFilterFromfreq(w);
  EXPECT_EQ(w.thresh.relayByte, 0);
}

TEST_F(FilterTest, SaveWritesCommentAndRowsAndEnabledTwoSurvives) {
  // Tabs are accepted as separators, and enabled 2 is kept through load and save.
  root.write(kFilterPath, "1800000 2000000 1\n3500000\t\t4000000\t\t2 \n");
  LoadTabFiltri(w);
  EXPECT_EQ(w.station.tabFiltri[1].enabled, 2);
  ASSERT_TRUE(SaveTabFiltri(w));
  std::string expected =
      std::string(kComment) + "1800000\t\t2000000\t\t1 \n" + "3500000\t\t4000000\t\t2 \n";
  // Unused rows 2..7 are saved as zeros, so the file always has eight rows.
  for (int i = 2; i < 8; ++i) expected += "0\t\t0\t\t0 \n";
  EXPECT_EQ(root.read(kFilterPath), expected);
  EXPECT_NE(traceText().find("SaveTabFiltri \n"), std::string::npos);

  // And reads back as written.
  for (FilterRow& r : w.station.tabFiltri) r = {9, 9, 9};
  LoadTabFiltri(w);
  EXPECT_EQ(w.station.tabFiltri[0].start, 1800000u);
  EXPECT_EQ(w.station.tabFiltri[0].stop, 2000000u);
  EXPECT_EQ(w.station.tabFiltri[0].enabled, 1);
  EXPECT_EQ(w.station.tabFiltri[1].enabled, 2);
  EXPECT_EQ(w.station.tabFiltri[7].stop, 0u);
}

// Start and stop take C prefixes and enabled is decimal. "018" reads 01 as start, then "8" becomes
// stop and "020" becomes enabled 20. Commas also separate fields here. A negative value, a stop
// beyond 32 bits or an enabled beyond 255 zeroes the whole row. Only eight rows are read.
TEST_F(FilterTest, FileLinesLoadAsDefined) {
  struct Case {
    const char* what;
    std::string text;
    FilterRow first;
    FilterRow eighth;
  } cases[] = {
      {"octal and hexadecimal", "010 0x20 1\n", {8, 32, 1}, {0, 0, 0}},
      {"octal stops at 8", "018 020\n", {1, 8, 20}, {0, 0, 0}},
      {"enabled is decimal", "1 2 010\n", {1, 2, 10}, {0, 0, 0}},
      {"comments, blank lines, CR LF", ";x\r\n\r\n 5, 6, 1\r\n", {5, 6, 1}, {0, 0, 0}},
      {"only the first 8 rows",
       "1 1 1\n2 2 1\n3 3 1\n4 4 1\n5 5 1\n6 6 1\n7 7 1\n8 8 1\n9 9 1\n",
       {1, 1, 1},
       {8, 8, 1}},
      {"long line cut", "7 8 1" + std::string(700, ' ') + "\n1 2 1\n", {7, 8, 1}, {0, 0, 0}},
      {"garbage", "filter one\n", {0, 0, 0}, {0, 0, 0}},
      {"negative", "-1 2000000 1\n", {0, 0, 0}, {0, 0, 0}},
      {"beyond 32 bits", "0 0x100000000 1\n", {0, 0, 0}, {0, 0, 0}},
      {"enabled beyond a byte", "1 2 257\n", {0, 0, 0}, {0, 0, 0}},
      {"largest stop", "0 4294967295 1\n", {0, 4294967295u, 1}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    for (FilterRow& r : w.station.tabFiltri) r = {0, 0, 0};
    root.write(kFilterPath, c.text);
    LoadTabFiltri(w);
    EXPECT_EQ(w.station.tabFiltri[0].start, c.first.start) << c.what;
    EXPECT_EQ(w.station.tabFiltri[0].stop, c.first.stop) << c.what;
    EXPECT_EQ(w.station.tabFiltri[0].enabled, c.first.enabled) << c.what;
    EXPECT_EQ(w.station.tabFiltri[7].start, c.eighth.start) << c.what;
    EXPECT_EQ(w.station.tabFiltri[7].enabled, c.eighth.enabled) << c.what;
    EXPECT_EQ(w.station.tabFiltri[7].stop, c.eighth.stop) << c.what;
  }
}

// At 1900000 both row 0 and row 1 match, and row 0 wins by order. The byte only changes, and a
// command is only sent, when the chosen row differs: 999999 still sends because it leaves row 3.
TEST_F(FilterTest, RelaySelection) {
  setRows({{1800000, 2000000, 1},
           {1000000, 30000000, 1},
           {7000000, 7300000, 2},
           {50000000, 54000000, 1}});
  struct Case {
    int32_t frequency;
    uint8_t relay;
    bool sent;
  } cases[] = {
      {1900000, 0x01, true},  {2000000, 0x01, false},  // the stop itself belongs to the row
      {2100000, 0x02, true},  {2200000, 0x02, false},  // same row: nothing sent
      {7100000, 0x02, false},                          // enabled 2 is never chosen
      {40000000, 0x00, true}, {45000000, 0x00, false}, {50000000, 0x08, true}, {999999, 0x00, true},
  };
  for (const Case& c : cases) {
    queued().clear();
    w.op.Frequency = c.frequency;
    SetFilterFromfreq(w);
    EXPECT_EQ(w.thresh.relayByte, c.relay) << c.frequency;
    EXPECT_EQ(queued(), c.sent ? Cmds{kLinkRelays} : Cmds{}) << c.frequency;
  }
  // The trace has one message for a chosen row and one for no row.
  EXPECT_NE(traceText().find(">>>>>>>>>>>>>>> SET FILTER: 1!!\n"), std::string::npos);
  EXPECT_NE(traceText().find(">>>>>>>>>>>>>>> SET NESSUN FILTER!!\n"), std::string::npos);
}

TEST_F(FilterTest, EnDisFilterSelectsAgainAndSaves) {
  setRows({{1800000, 2000000, 1}, {1000000, 30000000, 1}});
  w.op.Frequency = 1900000;
  SetFilterFromfreq(w);
  w.panel.filterRow = 0;
  // Disabling row 0 lets row 1 take 1900000 (0x02) and saves the row with enabled 0. Enabling it
  // again restores 0x01. The first selection and both changes each queue one command.
  EnDisFilter(w, 0);
  EXPECT_EQ(w.thresh.relayByte, 0x02);
  EXPECT_NE(root.read(kFilterPath).find("\n1800000\t\t2000000\t\t0 \n"), std::string::npos);
  EnDisFilter(w, 1);
  EXPECT_EQ(w.thresh.relayByte, 0x01);
  EXPECT_EQ(queued(), (Cmds{kLinkRelays, kLinkRelays, kLinkRelays}));
}

// Rows wrap across 0..7, and changing row resets the field and the step. There are three fields
// (0..2) and four steps (0..3), and each wraps back to 0.
TEST_F(FilterTest, RowSelectionWrapsAndResetsFieldAndStep) {
  struct Case {
    int from, delta, to;
  } cases[] = {{0, -1, 7}, {7, 1, 0}, {3, 1, 4}, {3, -1, 2}};
  for (const Case& c : cases) {
    w.panel.filterRow = c.from;
    w.panel.filterField = 2;
    w.panel.filterStepIdx = 3;
    FilterSelectRow(w, c.delta);
    EXPECT_EQ(w.panel.filterRow, c.to);
    EXPECT_EQ(w.panel.filterField, 0);
    EXPECT_EQ(w.panel.filterStepIdx, 0);
  }
  w.panel.filterField = 2;
  FilterNextField(w);
  EXPECT_EQ(w.panel.filterField, 0);
  w.panel.filterStepIdx = 3;
  FilterNextStep(w);
  EXPECT_EQ(w.panel.filterStepIdx, 0);
  FilterNextStep(w);
  EXPECT_EQ(w.panel.filterStepIdx, 1);
}

// Step 0 adds 10000, step 1 adds 100000 and step 2 adds 1000000. Start is clamped at 0 and stop at
// 4294967295. Field 2 turns 1 into 0 and turns 0 or 2 into 1. Start above stop sets
// kFilterStartAboveStop; otherwise the state is kFilterEditing.
TEST_F(FilterTest, EditStepsAndValidity) {
  struct Case {
    int field, step;
    bool up;
    uint32_t low, high;
    uint8_t flag;
    uint32_t lowAfter, highAfter;
    uint8_t flagAfter, state;
  } cases[] = {
      {0, 0, true, 1800000, 2000000, 1, 1810000, 2000000, 1, kFilterEditing},
      {0, 3, false, 5000000, 6000000, 1, 0, 6000000, 1, kFilterEditing},  // not below 0
      {1, 2, false, 1800000, 2000000, 1, 1800000, 1000000, 1, kFilterStartAboveStop},
      {1, 3, true, 0, 4294967290u, 1, 0, 4294967295u, 1, kFilterEditing},  // no wrap
      {0, 1, true, 1950000, 2000000, 1, 2050000, 2000000, 1, kFilterStartAboveStop},
      {2, 0, true, 1, 2, 1, 1, 2, 0, kFilterEditing},
      {2, 0, false, 1, 2, 0, 1, 2, 1, kFilterEditing},
      {2, 0, true, 1, 2, 2, 1, 2, 1, kFilterEditing},
  };
  for (const Case& c : cases) {
    w.panel.filterField = c.field;
    w.panel.filterStepIdx = c.step;
    w.panel.filterLow = c.low;
    w.panel.filterHigh = c.high;
    w.panel.filterFlag = c.flag;
    // Starting from kFilterSaved shows that every edit sets the state anew.
    w.panel.filterEditState = kFilterSaved;
    FilterEditValue(w, c.up);
    EXPECT_EQ(w.panel.filterLow, c.lowAfter) << c.field << c.step << c.up;
    EXPECT_EQ(w.panel.filterHigh, c.highAfter) << c.field << c.step << c.up;
    EXPECT_EQ(w.panel.filterFlag, c.flagAfter) << c.field << c.step << c.up;
    EXPECT_EQ(w.panel.filterEditState, c.state) << c.field << c.step << c.up;
  }
}

// FilterOpenRow copies row 0 into the panel. A save in kFilterStartAboveStop is refused: the table
// and the file are left as they were. Once the state is kFilterEditing the row is stored, 3600000
// now falls in row 0 (0x01), and the file is written.
TEST_F(FilterTest, SaveRowOnlyWhenValid) {
  setRows({{1800000, 2000000, 1}});
  w.op.Frequency = 3600000;
  w.panel.filterRow = 0;
  FilterOpenRow(w);
  EXPECT_EQ(w.panel.filterLow, 1800000u);
  EXPECT_EQ(w.panel.filterHigh, 2000000u);
  EXPECT_EQ(w.panel.filterFlag, 1);
  w.panel.filterEditState = kFilterStartAboveStop;
  w.panel.filterLow = 3500000;
  FilterSaveRow(w);
  EXPECT_EQ(w.panel.filterEditState, kFilterSaveRefused);
  EXPECT_EQ(w.station.tabFiltri[0].start, 1800000u);
  EXPECT_FALSE(root.exists(kFilterPath));

  w.panel.filterEditState = kFilterEditing;
  w.panel.filterHigh = 4000000;
  FilterSaveRow(w);
  EXPECT_EQ(w.panel.filterEditState, kFilterSaved);
  EXPECT_EQ(w.station.tabFiltri[0].start, 3500000u);
  EXPECT_EQ(w.station.tabFiltri[0].stop, 4000000u);
  EXPECT_EQ(w.thresh.relayByte, 0x01);
  EXPECT_NE(root.read(kFilterPath).find("\n3500000\t\t4000000\t\t1 \n"), std::string::npos);
}

}  // namespace
