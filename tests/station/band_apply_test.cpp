/*
 * Checks how the station applies and edits the band table. GestioneAntennaAutomatica finds the row
 * whose limits hold the operating frequency. It then queues the link commands for antenna, tuner,
 * amplifier and attenuator, requests drive power, and updates labels and the trace. SaveToBank and
 * SaveToBankDebug write present settings into a bank file and, where a band matches, into the
 * table row. ModifytabAntenna steps one field of the panel's selected row in memory only.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station/band_table.h"
#include "station_fixture.h"

using station_test::StationTest;

namespace {

using Cmds = std::vector<int32_t>;

class BandApplyTest : public StationTest {
 protected:
  // Every test starts from the default table, with options reset, in the kIfRix mode.
  BandApplyTest() {
    InitTabAntenna(w, 0);
    w.op.ModeWorkIdx = kIfRix;
  }
  // Row 5 has the default 20 m limits, 14,000,000 to 14,350,000 Hz.
  BandRow& row20m() { return w.station.tabAntenna[5]; }
};

// Both limits belong to the band, and one hertz outside gives bankLoaded 100 and FindBandRow -1.
// 1.8 MHz selects row 0 and 54 MHz row 10, the table's outer edges, while frequency 0 matches no
// row.
TEST_F(BandApplyTest, FrequencySelectsRowWithInclusiveLimits) {
  struct Case {
    int32_t frequency;
    int32_t bankLoaded;
  } cases[] = {{14000000, 5},   {14350000, 5}, {14175000, 5},  {13999999, 100},
               {14350001, 100}, {1800000, 0},  {54000000, 10}, {0, 100}};
  for (const Case& c : cases) {
    w.op.Frequency = c.frequency;
    // -1 marks the band as not yet applied, so each case is applied again instead of being taken
    // as already loaded.
    w.op.bankLoaded = -1;
    GestioneAntennaAutomatica(w);
    EXPECT_EQ(w.op.bankLoaded, c.bankLoaded) << c.frequency;
    EXPECT_EQ(FindBandRow(w, c.frequency), c.bankLoaded == 100 ? -1 : c.bankLoaded);
  }
}

// Every row asks for antenna 3, the amplifier and the attenuator, yet outside all bands none of it
// is applied or queued. Only bankLoaded becomes 100.
TEST_F(BandApplyTest, NoBandChangesNothing) {
  for (BandRow& r : w.station.tabAntenna) {
    r.Ant = 3;
    r.AmpEnable = 1;
    r.Att = 2;
    r.PwrIn = 3.0f;
  }
  w.op.ampBypass = 1;
  w.op.Frequency = 14350001;
  GestioneAntennaAutomatica(w);
  EXPECT_EQ(w.op.bankLoaded, 100);
  EXPECT_EQ(w.op.antennaIdx, 0);
  EXPECT_EQ(w.op.attWanted, 0);
  EXPECT_EQ(w.station.PowerCmdWatts, 0);
  EXPECT_EQ(w.station.PowerCmdFlags, 0);
  EXPECT_TRUE(queued().empty());
}

// Ant 2 selects antennaIdx 1. PwrIn 2.55 W is truncated to 0.1 W steps, giving 2500 mW with the
// request marked pending. Atu 1 sends the bypass-only tune, and AmpEnable with ampBypass set turns
// the amplifier on.
TEST_F(BandApplyTest, RowAppliesAntennaTunerPowerAmplifierAndAttenuator) {
  BandRow& r = row20m();
  r.AmpEnable = 1;
  r.Ant = 2;
  r.Atu = 1;
  r.Att = 2;
  r.PwrIn = 2.55f;
  w.op.ampBypass = 1;
  w.ui.currentScreen = kScreenMain;
  w.op.Frequency = 14100000;
  GestioneAntennaAutomatica(w);
  EXPECT_EQ(w.op.bankLoaded, 5);
  EXPECT_EQ(w.op.antennaIdx, 1);
  EXPECT_EQ(queued(), (Cmds{kLinkAntenna, kLinkTuneBypassOnly, kLinkAmpOn, kLinkAttenuator}));
  EXPECT_EQ(w.station.PowerCmdWatts, 2500);
  EXPECT_EQ(w.station.PowerCmdFlags & kPowerCmdPending, kPowerCmdPending);
  EXPECT_EQ(w.op.attWanted, 2);
  EXPECT_EQ(w.op.attShown, 2);
  EXPECT_EQ(rec.labels, (std::vector<std::string>{"0:Auto 2", "1:Off", "2:-"}));
  EXPECT_NE(traceText().find("ANTENNA TAB :  2500  0\n"), std::string::npos);

  // The same band again: antenna and attenuator are already right.
  queued().clear();
  w.op.ampBypass = 0;
  GestioneAntennaAutomatica(w);
  EXPECT_EQ(queued(), (Cmds{kLinkTuneBypassOnly}));
}

TEST_F(BandApplyTest, TunerMemoryBypassAndDrivePowerCases) {
  struct Case {
    uint8_t amp, ant, atu;
    float pwr;
    uint8_t ampBypass;
    Cmds queued;
    bool tuneLoaded;
    int32_t watts;
  } cases[] = {
      // Tuner in use: no memory here, so the default tune; no drive power requested.
      {1, 1, 0, 0.0f, 0, {kLinkTuneDefault}, true, 0},
      // Amplifier bypassed on this band while the board has it on.
      {0, 1, 1, 0.0f, 0, {kLinkTuneBypassOnly, kLinkAmpBypass}, false, 0},
      // Already bypassed: nothing for the amplifier.
      {0, 1, 1, 1.0f, 1, {kLinkTuneBypassOnly}, false, 1000},
      // Antenna 0 leaves the antenna alone.
      {1, 0, 0, 5.0f, 0, {kLinkTuneDefault}, true, 5000},
  };
  for (const Case& c : cases) {
    rec = {};
    // Reset before each case so the watts, flags, antenna index and attenuator reflect only this
    // application.
    w.station.PowerCmdWatts = 0;
    w.station.PowerCmdFlags = 0;
    w.op.antennaIdx = 0;
    w.op.attWanted = 0;
    BandRow& r = row20m();
    r.AmpEnable = c.amp;
    r.Ant = c.ant;
    r.Atu = c.atu;
    r.Att = 0;
    r.PwrIn = c.pwr;
    w.op.ampBypass = c.ampBypass;
    w.op.Frequency = 14000000;
    GestioneAntennaAutomatica(w);
    EXPECT_EQ(queued(), c.queued) << int(c.amp) << int(c.atu) << c.pwr;
    EXPECT_EQ(w.station.PowerCmdWatts, c.watts);
    EXPECT_EQ(w.station.PowerCmdFlags & kPowerCmdPending, c.watts > 0 ? kPowerCmdPending : 0);
    // antennaIdx stays 0 in every case, because Ant 1 selects index 0 and Ant 0 leaves it
    // unchanged.
    EXPECT_EQ(w.op.antennaIdx, 0);
  }
}

// At 7.1 MHz, SaveToBank(w, 4, antenna) writes row 3 both in memory and in antenna_b4.txt. The
// stored Ant is the antenna index plus 1, Atu follows TuneBypass, and Att is taken from attWanted
// rather than attShown (0 versus 4 in the last case).
TEST_F(BandApplyTest, SaveToBankRecordsPresentSettingsInBandRow) {
  struct Case {
    int antenna;
    uint8_t tuneBypass, attWanted, attShown;
    uint8_t ant, atu, att, amp;
  } cases[] = {
      {2, 1, 3, 3, 3, 1, 3, 1},
      {0, 0, 1, 1, 1, 0, 1, 1},
      {1, 0, 0, 4, 2, 0, 0, 0},  // stand-by position: amplifier bypassed
  };
  for (const Case& c : cases) {
    w.op.Frequency = 7100000;
    w.op.TuneBypass = c.tuneBypass;
    w.op.attWanted = c.attWanted;
    w.op.attShown = c.attShown;
    SaveToBank(w, 4, c.antenna);
    const BandRow& r = w.station.tabAntenna[3];
    EXPECT_EQ(r.Ant, c.ant);
    EXPECT_EQ(r.Atu, c.atu);
    EXPECT_EQ(r.Att, c.att);
    EXPECT_EQ(r.AmpEnable, c.amp);
    BandTable file;
    ASSERT_TRUE(ReadBandFile("/opt/set/antenna_b4.txt", file));
    EXPECT_EQ(file.rows[3].Ant, c.ant);
    EXPECT_EQ(file.rows[3].AmpEnable, c.amp);
  }
  EXPECT_EQ(w.station.tabAntenna[2].Ant, 1);  // other rows untouched
}

// At 12 MHz no row matches, so the bank file is written but every row keeps Ant 1 and Att 0.
TEST_F(BandApplyTest, SaveToBankOutsideBandsOnlyWritesFile) {
  w.op.Frequency = 12000000;
  w.op.attWanted = 3;
  SaveToBank(w, 0, 2);
  for (const BandRow& r : w.station.tabAntenna) {
    EXPECT_EQ(r.Ant, 1);
    EXPECT_EQ(r.Att, 0);
  }
  EXPECT_TRUE(root.exists("/opt/set/antenna.txt"));
}

// Every level writes all 11 rows with Ant 1 and Atu 1. Levels 0, 2 and 3 keep the amplifier on
// with that attenuator step, while 4 and -1 store attenuator 0 and amplifier off. Each call resets
// attWanted and antennaIdx to 0 and queues attenuator, antenna and tune-bypass commands.
TEST_F(BandApplyTest, SaveToBankDebugLevels) {
  struct Case {
    int level;
    uint8_t att, amp;
  } cases[] = {{0, 0, 1}, {2, 2, 1}, {3, 3, 1}, {4, 0, 0}, {-1, 0, 0}};
  for (const Case& c : cases) {
    rec = {};
    w.op.attWanted = 2;
    w.op.antennaIdx = 1;
    SaveToBankDebug(w, 2, c.level);
    BandTable file;
    ASSERT_TRUE(ReadBandFile("/opt/set/antenna_b2.txt", file));
    ASSERT_EQ(file.count, 11);
    for (const BandRow& r : file.rows) {
      EXPECT_EQ(r.Ant, 1);
      EXPECT_EQ(r.Atu, 1);
      EXPECT_EQ(r.Att, c.att) << c.level;
      EXPECT_EQ(r.AmpEnable, c.amp) << c.level;
    }
    EXPECT_EQ(w.op.attWanted, 0);
    EXPECT_EQ(w.op.antennaIdx, 0);
    EXPECT_EQ(queued(), (Cmds{kLinkAttenuator, kLinkAntenna, kLinkTuneBypass}));
  }
  rec = {};
  // attWanted and antennaIdx are still 0 from the loop, so only the tune-bypass command is queued.
  SaveToBankDebug(w, 2, 1);
  EXPECT_EQ(queued(), (Cmds{kLinkTuneBypass}));
}

// down 0 steps up and down 1 steps down. Field 0 is power in 0.1 W steps, held within 0..5. Field
// 1 is the attenuator, which wraps from 3 to 0 going up and stops at 0 going down. Field 2 sets
// the amplifier going up and clears it going down. Field 3 is the antenna, wrapping over 1..3 both
// ways. Field 4 clears the tuner going up and sets it going down. Field 5 changes nothing.
TEST_F(BandApplyTest, ModifyFieldSteps) {
  struct Case {
    int field;
    int down;
    float pwr;
    uint8_t att, amp, ant, atu;
    float pwrAfter;
    uint8_t attAfter, ampAfter, antAfter, atuAfter;
  } cases[] = {
      {0, 0, 2.5f, 0, 0, 1, 0, 2.6f, 0, 0, 1, 0}, {0, 1, 0.0f, 0, 0, 1, 0, 0.0f, 0, 0, 1, 0},
      {0, 0, 5.0f, 0, 0, 1, 0, 5.0f, 0, 0, 1, 0}, {0, 1, 0.1f, 0, 0, 1, 0, 0.0f, 0, 0, 1, 0},
      {1, 0, 0.0f, 2, 0, 1, 0, 0.0f, 3, 0, 1, 0}, {1, 0, 0.0f, 3, 0, 1, 0, 0.0f, 0, 0, 1, 0},
      {1, 1, 0.0f, 0, 0, 1, 0, 0.0f, 0, 0, 1, 0}, {1, 1, 0.0f, 2, 0, 1, 0, 0.0f, 1, 0, 1, 0},
      {2, 0, 0.0f, 0, 0, 1, 0, 0.0f, 0, 1, 1, 0}, {2, 1, 0.0f, 0, 1, 1, 0, 0.0f, 0, 0, 1, 0},
      {3, 1, 0.0f, 0, 0, 1, 0, 0.0f, 0, 0, 3, 0}, {3, 0, 0.0f, 0, 0, 3, 0, 0.0f, 0, 0, 1, 0},
      {3, 0, 0.0f, 0, 0, 1, 0, 0.0f, 0, 0, 2, 0}, {4, 0, 0.0f, 0, 0, 1, 1, 0.0f, 0, 0, 1, 0},
      {4, 1, 0.0f, 0, 0, 1, 0, 0.0f, 0, 0, 1, 1}, {5, 0, 1.0f, 1, 1, 2, 1, 1.0f, 1, 1, 2, 1},
  };
  w.panel.antennaRow = 4;
  for (const Case& c : cases) {
    BandRow& r = w.station.tabAntenna[4];
    r.PwrIn = c.pwr;
    r.Att = c.att;
    r.AmpEnable = c.amp;
    r.Ant = c.ant;
    r.Atu = c.atu;
    w.panel.antennaField = c.field;
    ModifytabAntenna(w, c.down);
    EXPECT_FLOAT_EQ(r.PwrIn, c.pwrAfter) << c.field << " " << c.down;
    EXPECT_EQ(r.Att, c.attAfter) << c.field << " " << c.down;
    EXPECT_EQ(r.AmpEnable, c.ampAfter) << c.field << " " << c.down;
    EXPECT_EQ(r.Ant, c.antAfter) << c.field << " " << c.down;
    EXPECT_EQ(r.Atu, c.atuAfter) << c.field << " " << c.down;
  }
  EXPECT_FALSE(root.exists("/opt/set/antenna.txt"));  // edits stay in memory
}

// 37 steps up from 0.0 and 4 down must give exactly 3.3f, so repeated steps gather no float error.
// Row 11 lies past the 11-row table and changes nothing.
TEST_F(BandApplyTest, PowerStepsStayOnTenths) {
  w.panel.antennaRow = 0;
  w.panel.antennaField = 0;
  for (int i = 0; i < 37; ++i) ModifytabAntenna(w, 0);
  for (int i = 0; i < 4; ++i) ModifytabAntenna(w, 1);
  EXPECT_EQ(w.station.tabAntenna[0].PwrIn, 3.3f);
  w.panel.antennaRow = 11;  // beyond the table: nothing
  ModifytabAntenna(w, 0);
  EXPECT_EQ(w.station.tabAntenna[0].PwrIn, 3.3f);
}

}  // namespace
