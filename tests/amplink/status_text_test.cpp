/*
 * Checks the status text that CreaBufferDiStato writes from the shared record, position by
 * position, against a hand-built string. The fixture fills the buffer with 'Z' before each build
 * and compares every byte of it. Any position the builder leaves unwritten therefore shows up as a
 * mismatch. The first test traces ordinary values into the layout. The second uses other states
 * and values too wide for their places, to show that each field still keeps its width.
 */
#include "amplink/status_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/works.h"
#include "protection/errors.h"
#include "station/band_table.h"
#include "support/fresh_works.h"

namespace {

class StatusText : public ::testing::Test, public testing_support::FreshWorks {
 protected:
  // ErrInhibit is zeroed before each test, so the error state starts the same no matter what the
  // record held before.
  void SetUp() override { w.errors.ErrInhibit = 0; }
  std::string build() {
    // The whole kStatusTextLen buffer is compared, bytes after any terminator included, so the
    // expected strings must have exactly that length.
    char buf[kStatusTextLen];
    std::memset(buf, 'Z', sizeof buf);
    CreaBufferDiStato(w, buf);
    return std::string(buf, sizeof buf);
  }
};

TEST_F(StatusText, LayoutByteByByte) {
  InitTabAntenna(w, 0);  // the default rows: 14.07 MHz is "20m"
  w.op.Frequency = 14070000;
  w.op.ModeWorkIdx = 2;
  w.op.attWanted = 1;
  w.op.antennaIdx = 2;
  w.op.ampBypass = 0;
  w.tuner.TUNEenabled = 1;
  w.op.TuneBypass = 1;
  w.tuner.AutoTuneRun = 0;
  w.meas.SWR = 1.5f;
  w.meas.PwrFwd = 123.456f;
  w.meas.PwrInput = 2.5f;
  w.meas.Temp1 = 35.25f;
  w.meas.Temp2 = 41.06f;
  w.board.boardPowerClass = '0';
  w.proc.tinyVamp = 200;   // 16.97 V on the 60 W model
  w.meas.rawCurrent = 2048;  // 7.025 A
  w.op.NumBanco = 3;
  w.board.boardVersion.set("1.23abc");
  // These two errors are what make the byte after the bank "\x10" here, where the second test,
  // which adds none, gets "0".
  AddErrore(w, kErrComm);
  AddErrore(w, kErrBoardFault);
  // Temp1 35.25 is not in the text: only the higher temperature, 41.06, appears, rounded to
  // "41.1". In the second test that is -10 over -12. SWR 1.5 is zero-padded to six places as
  // "001.50", and 123.456 rounds to "123.46".
  std::string expected = std::string("20m ") + "2" + "1" + "2" + "0" + "B" + "0" + "001.50" +
                         "123.46" + "002.50" + "41.1" + "17.0" + "07.0" + "03" + "\x10" +
                         "01.034 1.23abc" + std::string(1, '\0');
  EXPECT_EQ(build(), expected);
}

// Mode index 7 comes out as "0", TUNEenabled -1 as "N" where the first test's enabled tuner in
// bypass gives "B", and an empty board version becomes seven spaces.
TEST_F(StatusText, OtherStatesAndWideValuesKeepTheLayout) {
  w.op.Frequency = 14070000;  // no band table: "----"
  w.op.ModeWorkIdx = 7;
  w.op.ampBypass = 1;
  w.tuner.TUNEenabled = -1;
  w.tuner.AutoTuneRun = 1;
  w.meas.SWR = 100.0f;
  w.meas.PwrFwd = 1000.0f;  // "1000.00" is cut to its six places
  w.meas.PwrInput = 0.0f;
  w.meas.Temp1 = -10.0f;  // "-10.0" is cut to four
  w.meas.Temp2 = -12.0f;
  w.board.boardPowerClass = '1';
  w.proc.tinyVamp = 255;   // 63.8 V on the 120 W model
  w.meas.rawCurrent = 4096;  // 14.05 A
  w.op.NumBanco = 12;
  std::string expected = std::string("----") + "0" + "0" + "0" + "1" + "N" + "1" + "100.00" +
                         "1000.0" + "000.00" + "-10." + "63.8" + "14.1" + "12" + "0" + "01.034 " +
                         std::string(7, ' ') + std::string(1, '\1');
  EXPECT_EQ(build(), expected);
}

}  // namespace
