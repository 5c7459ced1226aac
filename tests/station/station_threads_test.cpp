// The display loop applies the band and filter tables while the key
// dispatch edits, loads and saves them.
#include <gtest/gtest.h>

#include <thread>

#include "stand_in_services.h"
#include "station/band_table.h"
#include "station/filter_table.h"
#include "station_fixture.h"

using station_test::StationTest;

namespace {

TEST_F(StationTest, TablesEditedWhileApplied) {
  // The recorder is not for two threads.
  w.services.labelChanged = sim::StandInServices().labelChanged;
  w.services.RestoreWorkImage = sim::StandInServices().RestoreWorkImage;
  InitTabAntenna(w, 0);
  for (FilterRow& r : w.station.tabFiltri) r = {1000000, 60000000, 1};
  constexpr int kRounds = 200;
  std::thread display([&] {
    for (int i = 0; i < kRounds; ++i) {
      w.op.Frequency = i % 2 == 0 ? 14100000 : 7100000;
      GestioneAntennaAutomatica(w);
      SetFilterFromfreq(w);
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    w.panel.antennaRow = i % 11;
    w.panel.antennaField = 1;
    ModifytabAntenna(w, 0);
    if (i % 50 == 0) {
      SaveTabConfig(w, 2);
      LoadTabConfig(w, 2);
      w.panel.filterRow = i % 8;
      EnDisFilter(w, 1);
    }
  }
  display.join();
  EXPECT_EQ(w.station.tabAntennaNum, 11);
  EXPECT_EQ(w.thresh.relayByte, 0x01);
  // 200 steps over 11 rows: 19 or 18 steps of the 0..3 cycle each.
  EXPECT_EQ(w.station.tabAntenna[0].Att, 19 % 4);
  EXPECT_EQ(w.station.tabAntenna[10].Att, 18 % 4);
}

}  // namespace
