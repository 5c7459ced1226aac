/*
 * Exercises the simulated amplifier board. BoardModel answers text commands, keeps its settings in
 * a BoardState, builds a fixed-position status reply from its power, load, pad, alarm and
 * protection state, and serves EEPROM pages. The sensor functions turn watts, degrees and amps
 * into ADC counts. decodeStatus reads a status reply back with the controller's calibration law,
 * so the model's reading() can be compared with what the controller would see.
 */
#include "board/board_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "board/board_sensors.h"

using sim::BoardClass;
using sim::BoardModel;
using sim::BoardState;

namespace {

// Two upper-case hex digits per byte, high nibble first, as the EEPROM replies carry them: 'A'
// (0x41) gives "41".
std::string hexOf(const std::string& bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

TEST(BoardModel, AnswersEveryCommandWithItsReplyAndKeepsTheSetting) {
  struct Case {
    const char* command;
    const char* reply;
    std::function<bool(const BoardState&)> holds;
  } cases[] = {
      {"VSM;", "VSM1.04.20;", nullptr},
      {"FM;", "FM000000000000;", nullptr},
      {"SA2;", "SA2;", [](const BoardState& s) { return s.antenna == 2; }},
      {"FA00014074000;", "FA00014074000;",
       [](const BoardState& s) { return s.frequency == 14074000u; }},
      {"MT10010d554;", "MT10010D554;",
       [](const BoardState& s) { return s.tuneValue == 0x0010D554u; }},
      {"MT;", "MT10010D554;", nullptr},
      {"FS10100;", "FS10100;",
       [](const BoardState& s) { return s.freqSensIn == 1 && s.freqPeriod == 100; }},
      {"AT10;", "AT10;", [](const BoardState& s) { return s.pad3dB && !s.pad2dB; }},
      {"AT01;", "AT01;", [](const BoardState& s) { return !s.pad3dB && s.pad2dB; }},
      {"MP1;", "MP1;", [](const BoardState& s) { return s.protectionMode; }},
      {"MP0;", "MP0;", [](const BoardState& s) { return !s.protectionMode; }},
      {"AB1;", "AB1;", [](const BoardState& s) { return s.bypass; }},
      {"AB0;", "AB0;", [](const BoardState& s) { return !s.bypass; }},
      {"AN1;", "AN1;", [](const BoardState& s) { return s.inputAntenna == 1; }},
      {"TS0100020003000400;", "TS0100020003000400;",
       [](const BoardState& s) {
         return s.thresholds == std::array<int, 4>{100, 200, 300, 400};
       }},
      {"FN1050;", "FN1050;",
       [](const BoardState& s) { return s.fanMode == 1 && s.fanSpeed == 50; }},
      {"FN2100;", "FN2100;",
       [](const BoardState& s) { return s.fanMode == 2 && s.fanSpeed == 100; }},
      {"PS0001000200030004;", "PS0001000200030004;",
       [](const BoardState& s) {
         return s.protectionParams == std::array<int, 4>{1, 2, 3, 4};
       }},
      {"SF300001a;", "SF300001a;", [](const BoardState& s) { return s.relayByte == 0x1A; }},
      {"MR0;", "MR0;", [](const BoardState& s) { return s.resetArmed; }},
      {"GM00120034;", "GM00120034;",
       [](const BoardState& s) {
         return s.genericMode == std::array<int, 2>{12, 34};
       }},
      {"GS;", "GS0000000000;", nullptr},
      {"GS0200000001;", "GS0200000001;",
       [](const BoardState& s) { return s.general == "0200000001"; }},
      {"GS12;", "GS1200000000;", nullptr},
      {"CM1.250000000;", "CM1.250000000;",
       [](const BoardState& s) { return s.multiplier == "1.250000000"; }},
      {"CPFFFF;", "CPFFFF;", nullptr},
      {"ER0002;", "ER000230304857322E3031;", nullptr},
      {"ER0003;", "ER0003312E303030303030303030;", nullptr},
  };
  BoardModel board;
  // One board serves every case in order, so "MT;" reports the value set by the case before it.
  // Lower-case hex comes back upper case, and "GS12;" comes back zero-filled to ten digits.
  for (const Case& c : cases) {
    EXPECT_EQ(board.handle(c.command), c.reply) << c.command;
    if (c.holds) {
      EXPECT_TRUE(c.holds(board.state())) << c.command;
    }
  }
}

TEST(BoardModel, RefusesMalformedCommandsWithoutChangingAnything) {
  const char* cases[][2] = {
      {"SA4;", "SA?;"},
      {"SA0;", "SA?;"},
      {"SAx;", "SA?;"},
      {"FA123;", "FA?;"},
      {"FA0001407400x;", "FA?;"},
      {"MT1XYZ00000;", "MT?;"},
      {"MT10000;", "MT?;"},
      {"MT2001D554A;", "MT?;"},
      {"AT20;", "AT?;"},
      {"AT1;", "AT?;"},
      {"MP2;", "MP?;"},
      {"AB;", "AB?;"},
      {"AN;", "AN?;"},
      {"FS1010;", "FS?;"},
      {"TS409540951500370;", "TS?;"},
      {"TS5000000000000000;", "TS?;"},
      {"PS00010002000300a4;", "PS?;"},
      {"FN3050;", "FN?;"},
      {"FN1101;", "FN?;"},
      {"FN;", "FN?;"},
      {"SF3000112;", "SF?;"},
      {"SF30000g1;", "SF?;"},
      {"ER0004;", "ER?;"},
      {"ER000;", "ER?;"},
      {"CM2.5;", "CM?;"},
      {"CMabc;", "CM?;"},
      {"CM;", "CM?;"},
      {"CM-1;", "CM?;"},
      {"GS12345678901;", "GS?;"},
      {"MR2;", "MR?;"},
      {"ST1;", "ST?;"},
      {"VS;", "VS?;"},
      {"ZZ;", "ZZ?;"},
      {"X;", "???;"},
      {";", "???;"},
      {"", "???;"},
      {"AB1", "AB?;"},
      {"\x01\x02;", "???;"},
  };
  BoardModel board;
  BoardState before = board.state();
  for (const auto& c : cases) EXPECT_EQ(board.handle(c[0]), c[1]) << c[0];
  EXPECT_EQ(board.state(), before);
}

// The reply is 37 characters: flags1 at 2, flags2 at 3, four-digit input, forward, reflected and
// current counts from 4, the thermistors at 20 and 24, the alarm at 28, flags4 at 30, a spare at
// 31 and the peak from 32. The idle current "0029" is 29 / 4096 * 14.05, about 0.1 A.
TEST(BoardModel, StatusOfAnIdleBoardHasTheFixedLayout) {
  BoardModel board;
  // pads, flags2, in, fwd, refl, current (0.1 A), 30 and 28 degrees, alarm
  // (low nibble first), flags4, spare, peak
  std::string expected = std::string("ST") + "0" + "0" + "0000" + "0000" + "0000" + "0029" +
                         "1829" + "1922" + "00" + "0" + "0" + "0000" + ";";
  EXPECT_EQ(board.handle("ST;"), expected);
  // Without the peak, the reply keeps its first 31 characters, up to flags4, and ends with ';'.
  board.setStatusWithPeak(false);
  EXPECT_EQ(board.handle("ST;"), expected.substr(0, 31) + ";");
}

// The controller's reading of a status reply: fixed positions, its power law
// with the default coefficients and its directivity correction.
struct Decoded {
  int flags1, flags2, alarm;
  double in, fwd, refl, swr, amps;
  int rawT1, rawT2;
};

// The alarm digits are read low nibble first, so "20" gives 2 | (0 << 4) = 2. Reflected power gets
// kDir times forward added and is floored at 0. Below 0.3 W forward, the SWR stays 0. A reflected
// quarter of forward gives rho 0.5 and an SWR of 1.5 / 0.5 = 3.
Decoded decodeStatus(const std::string& st) {
  auto num = [&](size_t pos) { return std::stoi(st.substr(pos, 4)); };
  auto hex = [&](size_t pos) { return std::stoi(st.substr(pos, 1), nullptr, 16); };
  sim::BoardCalibration cal;
  Decoded d{};
  d.flags1 = hex(2);
  d.flags2 = hex(3);
  d.alarm = hex(28) | (hex(29) << 4);
  d.in = sim::CountsToPower(num(4), cal.offPwrIn, cal.kPwrIn);
  d.fwd = sim::CountsToPower(num(8), cal.offFwd, cal.kFwd);
  d.refl = sim::CountsToPower(num(12), cal.offRefl, cal.kRefl) + cal.kDir * d.fwd;
  if (d.refl < 0) d.refl = 0;
  double rho = d.fwd > 0.3 ? std::sqrt(d.refl / d.fwd) : 0;
  d.swr = d.fwd > 0.3 ? (1 + rho) / (1 - rho) : 0;
  d.amps = num(16) / 4096.0 * 14.05;
  d.rawT1 = num(20);
  d.rawT2 = num(24);
  return d;
}

TEST(BoardModel, StatusCarriesTheModelThroughTheCalibrationLaw) {
  struct Case {
    double drive, swr;
    const char* pads;
    bool bypass;
  } cases[] = {
      {0.5, 1.0, "00", false}, {1.0, 1.5, "00", false}, {2.0, 2.0, "00", false},
      {2.0, 3.0, "11", false}, {5.0, 1.2, "10", false}, {3.0, 2.5, "00", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "drive " << c.drive << " swr " << c.swr << " pads " << c.pads
                                    << " bypass " << c.bypass);
    BoardModel board;
    // With automatic protection off, the status is expected to follow reading() for each drive and
    // load in the table.
    board.setAutoProtection(false);
    board.setDrive(c.drive);
    board.setLoadSwr(c.swr);
    board.handle(std::string("AT") + c.pads + ";");
    board.handle(c.bypass ? "AB1;" : "AB0;");
    sim::BoardReading r = board.reading();
    std::string st = board.handle("ST;");
    ASSERT_EQ(st.size(), 37u);
    Decoded d = decodeStatus(st);
    EXPECT_EQ(d.flags2 & sim::kFlag2Transmitting, sim::kFlag2Transmitting);
    EXPECT_EQ((d.flags2 & sim::kFlag2ProtectionBypass) != 0, c.bypass);
    // The pads sit in bits 2 and 3 of flags1, the 3 dB pad above the 2 dB pad: "11" gives 3 and
    // "10" gives 2.
    EXPECT_EQ(d.flags1 >> 2, (c.pads[0] - '0') * 2 + (c.pads[1] - '0'));
    // The tolerances allow for rounding to whole counts. In bypass, forward power is exactly the
    // drive.
    EXPECT_NEAR(d.in, c.drive, c.drive * 0.02 + 0.02);
    EXPECT_NEAR(d.fwd, r.forwardWatts, r.forwardWatts * 0.02);
    EXPECT_NEAR(d.swr, c.swr, 0.05 * c.swr);
    EXPECT_NEAR(d.amps, r.amps, 0.01);
    if (c.bypass) {
      EXPECT_DOUBLE_EQ(r.forwardWatts, c.drive);
    }
  }
}

TEST(BoardModel, PadsLowerTheOutputAndTheRatingCapsIt) {
  BoardModel small(BoardClass::k60W), big(BoardClass::k120W);
  for (BoardModel* b : {&small, &big}) b->setDrive(2.0);
  double open = small.reading().forwardWatts;
  small.handle("AT11;");
  EXPECT_LT(small.reading().forwardWatts, open * 0.5);
  // A 100 W drive is far past either rating: the 60 W class stays at or under 75 W, and the 120 W
  // class lands between 100 and 150 W.
  for (BoardModel* b : {&small, &big}) b->setDrive(100.0);
  EXPECT_LE(small.reading().forwardWatts, 75.0);
  EXPECT_GT(big.reading().forwardWatts, 100.0);
  EXPECT_LE(big.reading().forwardWatts, 150.0);
}

TEST(BoardModel, ThresholdTripLatchesUntilClearProtection) {
  BoardModel board;
  board.setDrive(3.0);
  board.setLoadSwr(3.0);
  // The first two thresholds are at 4095, the ADC's end, so they cannot be crossed. The trip that
  // this drive and an SWR of 3 cause shows as the reflected alarm, with the trip flag added to the
  // transmitting flag.
  ASSERT_EQ(board.handle("TS4095409505003700;"), "TS4095409505003700;");
  std::string st = board.handle("ST;");
  Decoded trip = decodeStatus(st);
  EXPECT_EQ(trip.alarm, sim::kAlarmReflected);
  EXPECT_EQ(st.substr(28, 2), "20");
  EXPECT_EQ(trip.flags2, sim::kFlag2Transmitting | sim::kFlag2Trip);
  // In protection the drive passes straight through.
  Decoded after = decodeStatus(board.handle("ST;"));
  EXPECT_NEAR(after.fwd, 3.0, 0.1);
  EXPECT_EQ(after.alarm, sim::kAlarmReflected);
  // The alarm stays latched over repeated status reads until "CPFFFF;". With the drive also at 0,
  // the next status shows neither an alarm nor transmitting.
  EXPECT_EQ(board.handle("CPFFFF;"), "CPFFFF;");
  board.setDrive(0.0);
  Decoded cleared = decodeStatus(board.handle("ST;"));
  EXPECT_EQ(cleared.alarm, 0);
  EXPECT_EQ(cleared.flags2, 0);
}

TEST(BoardModel, InjectedAlarmsShowInTheErrorByteLowNibbleFirst) {
  struct Case {
    uint8_t bits;
    const char* digits;
    int flags2;
  } cases[] = {
      {sim::kAlarmCurrent, "10", sim::kFlag2Trip},
      {sim::kAlarmInput, "02", sim::kFlag2Trip},
      {sim::kAlarmBand | sim::kAlarmFilter, "05", sim::kFlag2Trip},
      {sim::kAlarmReset, "08", 0},  // a restart alone does not latch the protection
  };
  for (const Case& c : cases) {
    BoardModel board;
    board.raiseAlarm(c.bits);
    std::string st = board.handle("ST;");
    // Worked through the digits: current "10" is 0x01, input "02" is 0x20, band with filter "05"
    // is 0x50, and reset "08" is 0x80.
    EXPECT_EQ(st.substr(28, 2), c.digits) << int(c.bits);
    EXPECT_EQ(decodeStatus(st).flags2, c.flags2) << int(c.bits);
    board.handle("CPFFFF;");
    EXPECT_EQ(board.handle("ST;").substr(28, 2), "00");
  }
}

TEST(BoardModel, ResetRequestRestartsTheBoard) {
  BoardModel board;
  board.handle("AB1;");
  board.handle("AT11;");
  board.handle("MT10010D554;");
  // Unlike MR0, which only sets resetArmed, MR1 restarts the board at once. Bypass, pads and tune
  // value go back to their start values, and the restart is counted.
  EXPECT_EQ(board.handle("MR1;"), "MR1;");
  BoardState s = board.state();
  EXPECT_FALSE(s.bypass);
  EXPECT_FALSE(s.pad3dB || s.pad2dB);
  EXPECT_EQ(s.tuneValue, 0u);
  EXPECT_EQ(s.restarts, 1);
  std::string st = board.handle("ST;");
  // After a restart, flags1 is '0' (pads off) and the alarm carries the reset bit. Calling
  // restart() directly counts as a second restart.
  EXPECT_EQ(st.substr(2, 1), "0");
  EXPECT_EQ(st.substr(28, 2), "08");
  board.restart();
  EXPECT_EQ(board.state().restarts, 2);
}

TEST(BoardModel, EepromPagesDescribeTheBoardClass) {
  struct Case {
    BoardClass cls;
    char powerClass;
    const char* serial;
  } cases[] = {{BoardClass::k60W, '0', "HFA60-0001302"},
               {BoardClass::k120W, '1', "HFA120-0002417"}};
  for (const Case& c : cases) {
    BoardModel board(c.cls);
    std::string page0 = board.handle("ER0000;");
    // A page reply is "ER", the four-digit page number, 32 bytes as 64 hex digits, then ';'. Page
    // 0 holds the serial, zero-filled to 32 bytes. Page 2 starts with '0' and the power-class
    // character.
    ASSERT_EQ(page0.size(), 6u + 64u + 1u);
    EXPECT_EQ(page0.substr(6, 2 * std::string(c.serial).size()), hexOf(c.serial));
    EXPECT_EQ(page0.substr(6 + 2 * std::string(c.serial).size()),
              std::string(2 * (32 - std::string(c.serial).size()), '0') + ";");
    EXPECT_EQ(board.handle("ER0001;").size(), 6u + 64u + 1u);
    std::string page2 = board.handle("ER0002;");
    EXPECT_EQ(page2.substr(6, 4), hexOf(std::string("0") + c.powerClass));
  }
  BoardModel board;
  // Page 3 can be set from the test and comes back hex-encoded exactly as given.
  board.setEepromPage(3, "0.987654321");
  EXPECT_EQ(board.handle("ER0003;"), "ER0003" + hexOf("0.987654321") + ";");
}

TEST(BoardModel, MeasuredFrequencyReply) {
  BoardModel board;
  board.setMeasuredFrequency(14074000);
  // The idle reply was all zeros; once a frequency is measured, a '1' comes before the
  // eleven-digit hertz count.
  EXPECT_EQ(board.handle("FM;"), "FM100014074000;");
}

// A load that is matched only for one tune value, remembering what it saw.
class OneGoodSetting : public sim::LoadModel {
 public:
  // The reflection is 0 only for the one tune value and 0.5 for any other. It records the
  // frequency it was asked about, which must be mutable because the method is const.
  double reflection(uint32_t tuneValue, uint32_t frequencyHz) const override {
    lastFrequency = frequencyHz;
    return tuneValue == 0x00800402u ? 0.0 : 0.5;
  }
  mutable uint32_t lastFrequency = 0;
};

TEST(BoardModel, LoadModelSeesTheTuneValueAndTheRfFrequency) {
  BoardModel board;
  auto load = std::make_shared<OneGoodSetting>();
  board.setLoad(load);
  board.setDrive(1.0);
  board.handle("FA00007100000;");
  // A reflection of 0.5 gives an SWR of (1 + 0.5) / (1 - 0.5) = 3, asked at the frequency that FA
  // set.
  EXPECT_NEAR(board.state().loadSwr, 3.0, 1e-9);
  EXPECT_EQ(load->lastFrequency, 7100000u);
  board.handle("MT100800402;");
  EXPECT_EQ(board.reading().reflectedWatts, 0.0);
  EXPECT_NEAR(board.state().loadSwr, 1.0, 1e-9);
  // Once the board has measured a frequency, the load is asked with that frequency instead of the
  // FA setting.
  board.setMeasuredFrequency(7099000);
  board.reading();
  EXPECT_EQ(load->lastFrequency, 7099000u);
}

TEST(BoardSensors, CountsFollowTheCalibrationLaw) {
  struct Case {
    double watts;
    int offset;
    double k;
    int raw;
  } cases[] = {
      {39.2, 140, 0.001, 70},     // linear branch below the offset
      {1000.0, 140, 0.001, 860},  // square law above
      {0.0, 140, 0.001, 0},      {-3.0, 140, 0.001, 0}, {1e9, 140, 0.001, 4095},  // the ADC's end
  };
  // Both branches give 4 * k * offset^2 at the offset: 78.4 W for an offset of 140 and k of 0.001.
  // So 70 counts, half the offset, is half that, 39.2 W. Zero, negative and NaN watts give 0
  // counts and excess gives 4095, so only the counts in between are checked both ways.
  for (const Case& c : cases) {
    EXPECT_EQ(sim::PowerToCounts(c.watts, c.offset, c.k), c.raw) << c.watts;
    if (c.raw > 0 && c.raw < 4095) {
      EXPECT_NEAR(sim::CountsToPower(c.raw, c.offset, c.k), c.watts, 1e-9);
    }
  }
  EXPECT_EQ(sim::PowerToCounts(std::nan(""), 140, 0.001), 0);
  // Both branches meet at the offset.
  EXPECT_NEAR(sim::CountsToPower(140, 140, 0.001), 4 * 0.001 * 140 * 140, 1e-9);
}

TEST(BoardSensors, TemperatureAndCurrentCounts) {
  // 10 kOhm at 25 degrees against the 10 kOhm divider: half scale.
  EXPECT_EQ(sim::TemperatureToCounts(25.0), 2048);
  // A hotter thermistor gives fewer counts, and below -40 degrees the count stops changing. 7.025
  // A, half of the 14.05 A full scale, is 2048 counts.
  EXPECT_LT(sim::TemperatureToCounts(60.0), sim::TemperatureToCounts(40.0));
  EXPECT_EQ(sim::TemperatureToCounts(-80.0), sim::TemperatureToCounts(-40.0));
  EXPECT_EQ(sim::CurrentToCounts(14.05), 4095);
  EXPECT_EQ(sim::CurrentToCounts(7.025), 2048);
}

}  // namespace
