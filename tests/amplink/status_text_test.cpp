#include "amplink/status_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/works.h"
#include "protection/errors.h"
#include "station/band_table.h"
#include "support/test_root.h"

namespace {

class StatusText : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGlobalVar(w);
    w.ErrInhibit = 0;
  }
  std::string build() {
    char buf[kStatusTextLen];
    std::memset(buf, 'Z', sizeof buf);
    CreaBufferDiStato(w, buf);
    return std::string(buf, sizeof buf);
  }
  testing_support::TestRoot root;
  std::unique_ptr<Works> owner = std::make_unique<Works>();
  Works& w = *owner;
};

TEST_F(StatusText, LayoutByteByByte) {
  InitTabAntenna(w, 0);  // the default rows: 14.07 MHz is "20m"
  w.Frequency = 14070000;
  w.ModeWorkIdx = 2;
  w.attWanted = 1;
  w.antennaIdx = 2;
  w.ampBypass = 0;
  w.TUNEenabled = 1;
  w.TuneBypass = 1;
  w.AutoTuneRun = 0;
  w.SWR = 1.5f;
  w.PwrFwd = 123.456f;
  w.PwrInput = 2.5f;
  w.Temp1 = 35.25f;
  w.Temp2 = 41.06f;
  w.boardPowerClass = '0';
  w.tinyClass3 = 200;   // 16.97 V on the 60 W model
  w.rawCurrent = 2048;  // 7.025 A
  w.NumBanco = 3;
  w.boardVersion.set("1.23abc");
  AddErrore(w, kErrComm);
  AddErrore(w, kErrBoardFault);
  std::string expected = std::string("20m ") + "2" + "1" + "2" + "0" + "B" + "0" + "001.50" +
                         "123.46" + "002.50" + "41.1" + "17.0" + "07.0" + "03" + "\x10" +
                         "01.034 1.23abc" + std::string(1, '\0');
  EXPECT_EQ(build(), expected);
}

TEST_F(StatusText, OtherStatesAndWideValuesKeepTheLayout) {
  w.Frequency = 14070000;  // no band table: "----"
  w.ModeWorkIdx = 7;
  w.ampBypass = 1;
  w.TUNEenabled = -1;
  w.AutoTuneRun = 1;
  w.SWR = 100.0f;
  w.PwrFwd = 1000.0f;  // "1000.00" is cut to its six places
  w.PwrInput = 0.0f;
  w.Temp1 = -10.0f;  // "-10.0" is cut to four
  w.Temp2 = -12.0f;
  w.boardPowerClass = '1';
  w.tinyClass3 = 255;   // 63.8 V on the 120 W model
  w.rawCurrent = 4096;  // 14.05 A
  w.NumBanco = 12;
  std::string expected = std::string("----") + "0" + "0" + "0" + "1" + "N" + "1" + "100.00" +
                         "1000.0" + "000.00" + "-10." + "63.8" + "14.1" + "12" + "0" + "01.034 " +
                         std::string(7, ' ') + std::string(1, '\1');
  EXPECT_EQ(build(), expected);
}

}  // namespace
