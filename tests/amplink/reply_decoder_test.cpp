#include "amplink/reply_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "amplink/command_link.h"
#include "amplink/conversions.h"
#include "board/board_sensors.h"
#include "core/works.h"
#include "platform/platform.h"
#include "protection/errors.h"
#include "station/calibration.h"
#include "support/fresh_works.h"
#include "tuner/auto_tune.h"

namespace {

class Decoder : public ::testing::Test, public testing_support::FreshWorks {
 protected:
  void SetUp() override {
    w.errors.ErrInhibit = 0;
    w.cal.KostPWRIN = 150;
    w.cal.KostFORW = 140;
    w.cal.KostREFL = 100;
    LastCmdSent(w, 'X', 'Y', 99);
    w.link.linearProcessStatus = kLinkDecode;
  }
  // Decodes a reply as the link hands it over: exactly the reply's bytes,
  // the length counting the two CRC digits.
  void decode(const std::string& reply) {
    std::vector<char> bytes(reply.begin(), reply.end());
    DecodeCatCmd(w, bytes.data(), static_cast<int>(bytes.size()) + 2);
  }
  // A status reply: flags, six four-digit readings, the alarm digits (low
  // nibble first), the last flags digit and an optional peak reading.
  static std::string status(const char* flags, const char* readings, const char* alarm,
                            char flags4 = '0', const char* peak = nullptr) {
    std::string s = std::string("ST") + flags + readings + alarm + flags4;
    if (peak != nullptr) s += std::string(" ") + peak;
    return s + ";";
  }
  static constexpr const char* kQuiet =
      "0000"
      "0000"
      "0000"
      "0000"
      "2048"
      "2048";
};

TEST_F(Decoder, SimpleReplies) {
  struct Case {
    const char* reply;
    std::function<void(Works&)> check;
  } cases[] = {
      {"VSM1.23abcXYZ;", [](Works& x) { EXPECT_EQ(x.board.boardVersion.get(), "1.23abc"); }},
      {"TU5;", [](Works& x) { EXPECT_EQ(x.board.TUstate, 5); }},
      {"SA3;", [](Works& x) { EXPECT_EQ(x.op.antennaIdx, 2); }},
      {"FM100014074000;", [](Works& x) { EXPECT_EQ(x.meas.FreqMeasured, 14074000); }},
      {"FM100000000000;", [](Works& x) { EXPECT_EQ(x.meas.FreqMeasured, 14074000); }},  // kept
      {"FM199999999999;", [](Works& x) { EXPECT_EQ(x.meas.FreqMeasured, 14074000); }},  // too big
      {"CP;", [](Works& x) { EXPECT_FALSE(errorsInhibited(x.errors)); }},
      {"CPFFFF;", [](Works& x) { EXPECT_FALSE(errorsInhibited(x.errors)); }},
      {"AT10;", [](Works& x) { EXPECT_EQ(x.op.attActual, 2); }},
      {"AT01;", [](Works& x) { EXPECT_EQ(x.op.attActual, 1); }},
      {"AB1;", [](Works& x) { EXPECT_EQ(x.op.ampBypass, 1); }},
      {"AB0;", [](Works& x) { EXPECT_EQ(x.op.ampBypass, 0); }},
      {"AN2;", [](Works& x) { EXPECT_EQ(x.op.AntennaIn, 2); }},
      {"MR0;", [](Works& x) { EXPECT_EQ(x.errors.microReset, kMicroResetSeen); }},
      {"GS0123456789;", [](Works& x) { EXPECT_STREQ(x.thresh.GSset, "0123456789"); }},
      {"GS0123;", [](Works& x) { EXPECT_STREQ(x.thresh.GSset, "0123"); }},
      {"FA;", [](Works&) {}},
      {"MT1;", [](Works&) {}},
      {"TS;", [](Works&) {}},
      {"FN1050;", [](Works&) {}},
      {"CM1.000000000;", [](Works&) {}},
  };
  for (const Case& c : cases) {
    w.errors.ErrInhibit = kErrInhibitUntilAnswer;
    w.errors.microReset = kMicroResetRaised;
    w.link.linearProcessStatus = kLinkDecode;
    w.link.retryCount = 2;
    decode(c.reply);
    SCOPED_TRACE(c.reply);
    c.check(w);
    EXPECT_EQ(w.link.linearProcessStatus, kLinkStatus);
    EXPECT_EQ(w.link.retryCount, 0);
  }
  EXPECT_TRUE(traced("ERRORE!! Impostazioni Generali"));
}

TEST_F(Decoder, AntennaConfirmationForTheTuneCarrier) {
  w.trx.TxTestFlags = kTxTestAntennaQueued;
  decode("AN1;");
  EXPECT_EQ(w.trx.TxTestFlags, kTxTestAntennaQueued | kTxTestAntennaConfirmed);
  w.trx.TxTestFlags = 0;
  decode("AN1;");
  EXPECT_EQ(w.trx.TxTestFlags, 0);
}

TEST_F(Decoder, RefusedOrUnusableRepliesGoThroughTheRetryRule) {
  const char* cases[] = {
      "ST?;",
      "FA!;",
      "MT&;",  // the board refused the command
      "XX1;",
      "S;",
      ";",
      "",  // unknown or nothing to decode
      "SA;",
      "SAx;",
      "AN?;",
      "TUx;",
      "AT2;",
      "VS1.2;",  // version shorter than its 7 characters
      "FM10001;",
      "ST00"
      "00000000000000000000"
      "00;",  // status shorter than 31 characters
      "ER0000"
      "3131;",  // EEPROM page shorter than its 32 bytes
      "ER0002"
      "31313233343536;",
      "ER0003"
      "31;",
      "ER0009"
      "3131;",
      "ER01;",
  };
  for (const char* c : cases) {
    w.link.retryCount = 0;
    w.link.retryTotal = 0;
    w.link.linearProcessStatus = kLinkDecode;
    decode(c);
    EXPECT_EQ(w.link.linearProcessStatus, 99) << c;
    EXPECT_EQ(w.link.retryCount, 1) << c;
    EXPECT_EQ(w.link.retryTotal, 1) << c;
  }
  // A reply of no more than its CRC digits is not decoded either.
  w.link.linearProcessStatus = kLinkDecode;
  w.link.retryCount = 0;
  DecodeCatCmd(w, "", 2);
  EXPECT_EQ(w.link.linearProcessStatus, 99);
}

TEST_F(Decoder, EepromPages) {
  auto hex = [](const std::string& bytes) {
    std::string s;
    char two[3];
    for (unsigned char b : bytes) {
      std::snprintf(two, sizeof two, "%02X", b);
      s += two;
    }
    return s;
  };
  std::string serial = "SN-000123456789-ABCDEFGHIJKLMNO";  // 31 characters
  serial += 'P';
  decode("ER0000" + hex(serial) + ";");
  EXPECT_EQ(w.board.SerialNumber.get(), serial);  // all 32 bytes kept
  decode("ER0001" + hex(std::string("Acme") + std::string(28, '\0')) + ";");
  EXPECT_EQ(w.board.Company.get(), "Acme");

  w.ui.number_ofStep_meter_FWD = 60;
  decode("ER0002" + hex("11HW1.0x") + ";");
  EXPECT_EQ(w.board.boardRegion, '1');
  EXPECT_EQ(w.board.boardPowerClass, '1');
  EXPECT_EQ(w.board.HWver.get(), "HW1.0x");
  EXPECT_EQ(w.ui.number_ofStep_meter_FWD, 120);
  decode("ER0002" + hex("00HW1.0x") + ";");
  EXPECT_EQ(w.ui.number_ofStep_meter_FWD, 60);

  struct Mult {
    const char* text;
    double mult;
  } mults[] = {{"1.050000000", 1.05}, {"2.000000000", 1.05}, {"0.000000000", 1.05},
               {"0.950000000", 0.95}, {"-1.00000000", 0.95}, {"abc", 0.95}};
  for (const Mult& m : mults) {
    std::string text = m.text;
    text.resize(11, '\0');
    decode("ER0003" + hex(text) + ";");
    EXPECT_DOUBLE_EQ(w.board.CMmult, m.mult) << m.text;
  }
  // Non-hex digits count -1 in their nibble, kept to 8 bits.
  decode(
      "ER0002"
      "3G"
      "G3"
      "313233343536;");
  EXPECT_EQ(w.board.boardRegion, static_cast<uint8_t>((3 * 16 - 1) & 0xff));
  EXPECT_EQ(w.board.boardPowerClass, static_cast<uint8_t>((-16 + 3) & 0xff));
}

TEST_F(Decoder, StatusAlarms) {
  struct Case {
    const char* alarm;
    uint8_t stAlarm;
    const char* cause;
    std::vector<int32_t> errors;
  } cases[] = {
      {"10", kStAlarmIOut, "I OUT", {kErrBoardFault}},
      {"20", kStAlarmRefl, "REFL", {kErrBoardFault}},
      {"30",
       kStAlarmIOut | kStAlarmRefl,
       "REFL",
       {kErrBoardFault}},  // the higher bit names the fault
      {"01", kStAlarmFilterTx, "FILTER TX", {kErrBoardFault}},
      {"F0",
       kStAlarmIOut | kStAlarmRefl | kStAlarmFwd | kStAlarmSensPw,
       "SENS PW",
       {kErrBoardFault}},
      {"04", kStAlarmStandby, "", {kErrBandStandby}},
      {"02", kStAlarmPwrIn, "", {kErrPwrIn}},
      {"00", 0x00, "", {}},
  };
  for (const Case& c : cases) {
    for (int code = 0; code < kErrCodes; ++code) DeleteErrore(w, code);
    w.errors.protCause.set("");
    decode(status("00", kQuiet, c.alarm));
    EXPECT_EQ(w.meas.stAlarm, c.stAlarm) << c.alarm;
    EXPECT_EQ(w.errors.protCause.get(), c.cause) << c.alarm;
    EXPECT_EQ(ErrorListSnapshot(w), c.errors) << c.alarm;
    if (*c.cause) {
      EXPECT_STREQ(w.errors.ErrDesc[kErrBoardFault].line2, c.cause);
    }
  }
  // The fault clears when the board no longer reports it.
  decode(status("00", kQuiet, "10"));
  decode(status("00", kQuiet, "00"));
  EXPECT_EQ(ExistError(w, kErrBoardFault), 0);
}

TEST_F(Decoder, StatusProtectionAndMicroReset) {
  decode(status("02", kQuiet, "00"));  // alarm bit of the second flags
  EXPECT_EQ(ExistError(w, kErrHighSwr), 1);
  EXPECT_EQ(ErrFlagsSnapshot(w) & kErrFlagProtection, kErrFlagProtection);
  decode(status("00", kQuiet, "00"));
  EXPECT_EQ(ExistError(w, kErrHighSwr), 0);
  EXPECT_EQ(ErrFlagsSnapshot(w) & kErrFlagProtection,
            kErrFlagProtection);  // the latch needs a reset

  // Bit 7 of the alarms raises the board-reset warning once per reset seen.
  decode(status("00", kQuiet, "08"));
  EXPECT_EQ(ExistError(w, kErrMicroReset), 0);
  w.errors.microReset = kMicroResetSeen;
  decode(status("00", kQuiet, "08"));
  EXPECT_EQ(ExistError(w, kErrMicroReset), 1);
  EXPECT_EQ(w.errors.microReset, kMicroResetSeen | kMicroResetRaised);
}

TEST_F(Decoder, StatusFollowsBoardBypassAndAttenuator) {
  w.op.ampBypass = 1;
  decode(status("00", kQuiet, "00"));
  EXPECT_EQ(w.op.ampBypass, 0);
  decode(status("08", kQuiet, "00"));
  EXPECT_EQ(w.op.ampBypass, 1);

  struct Case {
    char flags1;
    uint8_t autoTune, actual;
    uint8_t wanted;
  } cases[] = {
      {'C', 0, 0, 3}, {'8', 0, 0, 2}, {'4', 0, 0, 1},
      {'0', 0, 0, 0}, {'C', 1, 0, 0},  // not during a tune
      {'C', 0, 1, 0},                  // not while an attenuator change is on its way
  };
  int labels = 0;
  static int* counter = nullptr;
  counter = &labels;
  w.services.SetAttenuatorLabel = [](Works&) { ++*counter; };
  for (const Case& c : cases) {
    w.op.attWanted = 0;
    w.op.attActual = c.actual;
    w.tuner.AutoTuneRun = c.autoTune;
    decode(status(std::string{c.flags1, '0'}.c_str(), kQuiet, "00"));
    EXPECT_EQ(w.op.attWanted, c.wanted) << c.flags1;
    if (c.wanted != 0) {
      EXPECT_EQ(w.op.attShown, c.wanted);
    }
  }
  EXPECT_EQ(labels, 3);
  EXPECT_TRUE(traced("STATE DA ERRORE : attenuatore 3dB=on 2dB=on\n"));
  EXPECT_TRUE(traced("STATE DA ERRORE : attenuatore 3dB=off 2dB=on\n"));
}

TEST_F(Decoder, StatusMeasurements) {
  w.op.Frequency = 14070000;
  decode(status("00",
                "0300"
                "0860"
                "0150"
                "2048"
                "2048"
                "3000",
                "00"));
  EXPECT_EQ(w.meas.rawPwrIn, 300);
  EXPECT_EQ(w.meas.rawFwd, 860);
  EXPECT_EQ(w.meas.rawRefl, 150);
  float fwd = CalcolaWatt(140, 860, SearchK(w, kCalFwd));
  float refl = CalcolaWatt(100, 150, SearchK(w, kCalRefl)) + SearchK(w, kCalDir) * fwd;
  EXPECT_FLOAT_EQ(w.meas.PwrInput, CalcolaWatt(150, 300, SearchK(w, kCalPwrIn)));
  EXPECT_FLOAT_EQ(w.meas.PwrFwd, fwd);
  EXPECT_FLOAT_EQ(w.meas.PwrRefl, refl);
  EXPECT_FLOAT_EQ(w.meas.SWR, SwrFromPowers(fwd, refl));
  EXPECT_FLOAT_EQ(w.meas.rawCurrent, 2048);
  EXPECT_NEAR(w.meas.Temp1, 24.99, 0.02);
  EXPECT_NEAR(w.meas.Temp2, 3.57, 0.02);

  // Temperatures are smoothed after the first reading; a malformed field
  // reads as 0 (a 0 reading is off the hot end of the table).
  decode(status("00",
                "0000"
                "0000"
                "0000"
                "12x4"
                "1000"
                "3000",
                "00"));
  EXPECT_FLOAT_EQ(w.meas.rawCurrent, 0);
  EXPECT_NEAR(w.meas.Temp1, (9 * 24.99 + 53.28) / 10, 0.02);
  EXPECT_NEAR(w.meas.Temp2, 3.57, 0.02);
  // Reflected power below 0 after the directivity correction is 0.
  EXPECT_FLOAT_EQ(w.meas.PwrRefl, 0);
}

TEST_F(Decoder, PeakReadingAndItsLimit) {
  struct Case {
    uint8_t enabled, powerClass;
    const char* peak;
    float watts;  // -1: unchanged
  } cases[] = {
      {1, '1', "3000", 5.156579e-06f * 3000 * 3000},
      {1, '1', "5000", 5.156579e-06f * 5000 * 5000},  // 128.9 W
      {1, '1', "6000", 130.f},
      {1, '0', "5000", 70.f},
      {1, '0', nullptr, -1},  // short reply: no peak field
      {0, '1', "3000", -1},
  };
  for (const Case& c : cases) {
    w.ui.EnablePwrPeak = c.enabled;
    w.board.boardPowerClass = c.powerClass;
    w.meas.PwrPeak = -1;
    decode(status("00", kQuiet, "00", '0', c.peak));
    EXPECT_NEAR(w.meas.PwrPeak, c.watts, 1e-3) << c.peak;
  }
}

TEST_F(Decoder, StatusChoosesTheNextCommand) {
  struct Case {
    uint8_t run;
    std::vector<int> queued;
    const char* readings;  // the SWR comes from them
    int next;
    uint8_t runAfter;
    int steps;
  } cases[] = {
      {0, {}, kQuiet, kLinkFreqMeasured, 0, 0},
      {0, {13, 17}, kQuiet, 13, 0, 0},
      {1, {}, kQuiet, kLinkTuneVal, 3, 1},  // SWR 0: at most 10
      {1,
       {},
       "0000"
       "0000"
       "9000"
       "0000"
       "2048"
       "2048",
       kLinkTuneVal,
       1,
       1},  // SWR 100
      {2, {}, kQuiet, kLinkClearProt, 1, 0},
      {3, {}, kQuiet, kLinkStatus, 1, 0},
  };
  for (const Case& c : cases) {
    int32_t s;
    while (PopCmdLinear(w, s)) {
    }
    for (int q : c.queued) IncPNTIn_CMDLinear(q, w);
    w.tuner.AutoTuneRun = c.run;
    w.link.retryCount = 2;
    // A search at its first state: a step moves it on.
    w.tuner.TuneState = kTuneStateComplete;
    decode(status("00", c.readings, "00"));
    EXPECT_EQ(w.link.linearProcessStatus, c.next) << int(c.run);
    EXPECT_EQ(w.tuner.AutoTuneRun, c.runAfter) << int(c.run);
    EXPECT_EQ(w.tuner.TuneState != kTuneStateComplete, c.steps == 1) << int(c.run);
    EXPECT_EQ(w.link.retryCount, 0);
    EXPECT_EQ(CmdRingCount(w), c.queued.empty() ? 0 : static_cast<int>(c.queued.size()) - 1);
  }
}

TEST_F(Decoder, TemperatureLogRestartsAtTheFirstTransmission) {
  root.write("/opt/set/LOGtemp.txt", "earlier run\n");
  w.thermal.EnableLOGTemp = 1;
  decode(status("00", kQuiet, "00"));
  EXPECT_EQ(root.read("/opt/set/LOGtemp.txt"), "earlier run\n");
  decode(status("01", kQuiet, "00"));
  decode(status("01", kQuiet, "00"));
  // Deleted, then one record of the transmission under a fresh header.
  std::string log = root.read("/opt/set/LOGtemp.txt");
  ASSERT_EQ(log.rfind(";TX,Temp1,Temp2,FDD,SWR\n", 0), 0u) << log;
  std::string record = log.substr(std::strlen(";TX,Temp1,Temp2,FDD,SWR\n"));
  EXPECT_NE(record.find(", 1,25.0,25.0,"), std::string::npos) << record;
  EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 1);
  EXPECT_EQ(w.meas.tempLogResetDone, 1);

  // A temperature alarm during the transmission appends its record and
  // marks the log to restart, but only when the next transmission begins:
  // restarting at the next status that shows transmit would delete the
  // alarm record a poll after it was written, the carrier still on.
  w.meas.Temp1 = 0.0f;  // the first reading is taken as it is
  std::string hot = strprintf("0000000000000000%04d%04d", sim::TemperatureToCounts(75.0),
                              sim::TemperatureToCounts(25.0));
  decode(status("01", hot.c_str(), "00"));
  ASSERT_NE(root.read("/opt/set/LOGtemp.txt").find(" -> protezione attiva\n"), std::string::npos);
  EXPECT_EQ(w.meas.tempLogResetDone, 0);
  decode(status("01", hot.c_str(), "00"));
  EXPECT_NE(root.read("/opt/set/LOGtemp.txt").find(" -> protezione attiva\n"), std::string::npos);
  decode(status("00", kQuiet, "00"));
  decode(status("01", kQuiet, "00"));
  log = root.read("/opt/set/LOGtemp.txt");
  EXPECT_EQ(log.rfind(";TX,Temp1,Temp2,FDD,SWR\n", 0), 0u) << log;
  EXPECT_EQ(log.find("protezione"), std::string::npos) << log;
  EXPECT_EQ(w.meas.tempLogResetDone, 1);
}

TEST_F(Decoder, TemperatureSupervisionPerSensor) {
  // Sensor 1 against MaxTemperature (70.0) with codes 2 and 23, sensor 2
  // against MaxTemperature2 (80.0) with codes 22 and 24.
  struct Case {
    double t1, t2;
    std::vector<int32_t> listed;
  } cases[] = {
      {75.0, 30.0, {kErrTemp1Alarm}},
      {30.0, 85.0, {kErrTemp2Alarm}},
      {68.5, 78.5, {kErrTemp1Warning, kErrTemp2Warning}},
      {30.0, 30.0, {}},
  };
  for (const Case& c : cases) {
    for (int code : {kErrTemp1Alarm, kErrTemp1Warning, kErrTemp2Alarm, kErrTemp2Warning})
      DeleteErrore(w, code);
    w.meas.Temp1 = 0.0f;  // the first reading is taken as it is
    w.meas.Temp2 = 0.0f;
    std::string readings = strprintf("0000000000000000%04d%04d", sim::TemperatureToCounts(c.t1),
                                     sim::TemperatureToCounts(c.t2));
    decode(status("00", readings.c_str(), "00"));
    EXPECT_EQ(ErrorListSnapshot(w), c.listed) << c.t1 << " " << c.t2;
  }
}

}  // namespace
