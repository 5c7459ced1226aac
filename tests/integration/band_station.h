// The station the band-following tests share, in bank 1: three band rows
// (40 m on antenna 2 through the amplifier and the 3 dB pad, 20 m on antenna
// 1 with the tuner bypassed, 15 m on antenna 3) under the given work-mode
// marker, a receive filter for each, calibration segments with limits of
// their own for 40 m, 20 m and 15 m, and a tune memory of antenna 2 near
// 7.074 MHz.
#pragma once

#include <string>

#include "station/calibration.h"
#include "station/filter_table.h"
#include "support/linked_board.h"

namespace testing_support {

// A calibration row: forward 1000 W at 860 counts, reflected 100 W at 400,
// input 10 W at 50, and the given limits (input W, current A, reflected W,
// forward W).
inline std::string calRow(long freq, const char* limits) {
  return std::to_string(freq) + " " + std::to_string(freq + 999) + " 1000 860 100 400 10 50 1.0 " +
         limits + " 1 2 3 4 5 6 7 8 9 10 11\n";
}

// Writes the files, selects bank 1 and reads the calibration and filters;
// the band table is loaded by the test, which may start a link first.
inline void PrepareThreeBandStation(LinkedBoard& lb, const char* modeMarker) {
  Works& w = lb.w;
  lb.root.write("/opt/set/antenna_b1.txt", std::string(modeMarker) +
                                               "\n"
                                               "40m 7000000 7300000 1 2 0 2 2.55\n"
                                               "20m 14000000 14350000 0 1 1 0 0.0\n"
                                               "15m 21000000 21450000 1 3 0 0 1.0\n");
  lb.root.write("/opt/set/filter.txt",
                "1800000 7500000 1\n13000000 15000000 1\n20000000 22000000 1\n");
  lb.root.write("/opt/set/config.txt",
                calRow(1800000, "5 10 150 1200") + calRow(10000000, "8 12 90 800") +
                    calRow(20000000, "6 11 120 1000") + calRow(30000000, "1 1 1 1"));
  lb.root.write("/opt/set/atu_ant2_b1.txt", "2116 7080000 1 2 33 44\n");
  w.op.NumBanco = 1;
  w.cal.KostPWRIN = 150;
  w.cal.KostFORW = 140;
  w.cal.KostREFL = 100;
  ReadConfigFile(w);
  LoadTabFiltri(w);
}

}  // namespace testing_support
