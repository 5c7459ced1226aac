// Supervision of the heat-sink sensors, the controller's temperature and
// the temperature log.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "amplink/command_link.h"
#include "core/works.h"
#include "protection/errors.h"
#include "protection/thermal.h"
#include "support/fresh_works.h"

namespace {

// These are the exact shell commands expected around each change to /opt/set. The tests script
// their answers by this text and compare the recorded command list against them.
const char kRw[] = "mount -o remount defaults,rw /opt/set";
const char kRo[] = "mount -v -n -o remount -r /opt/set";

class TemperatureTest : public ::testing::Test, public testing_support::FreshWorks {
 protected:
  // Inhibited errors silence the temperature checks entirely (see NothingWhileErrorsAreInhibited),
  // so every test starts uninhibited.
  void SetUp() override { w.errors.ErrInhibit = 0; }
  // Pops the queued link commands in order and empties the queue, so each step sees only what it
  // queued itself.
  std::vector<int32_t> drain() {
    std::vector<int32_t> out;
    int32_t s;
    while (PopCmdLinear(w, s)) out.push_back(s);
    return out;
  }
  // Sensor one with an 80.0 maximum and its own alarm, recovery and warning codes.
  void sensor1(float t) {
    GestTemperatureFunction(w, kErrTemp1Alarm, kErrTemp1Recovered, kErrTemp1Warning, t, 80.0f);
  }
};

// With Isteresi1 = 3 the alarm needs a value above 80.0, so 80.0 is still only a warning. It
// clears only below 80 - 3 = 77.0: 77.0 keeps it and 76.9 recovers. The alarm queues protection
// on, maximum attenuation and amplifier on; the recovery queues bypass.
TEST_F(TemperatureTest, SensorOneWarningAlarmRecoveryAndWarningAgain) {
  w.thermal.Isteresi1 = 3;
  struct Step {
    float t;
    std::vector<int32_t> listed;
    std::vector<int32_t> queued;
    const char* trace;
  } steps[] = {
      {70.0f, {}, {}, nullptr},
      {77.5f, {kErrTemp1Warning}, {}, "!!!! WARNING: Quasi in Temperatura!! (23)\n"},
      {80.0f, {kErrTemp1Warning}, {}, nullptr},  // at the maximum: still a warning
      {80.5f,
       {kErrTemp1Alarm},
       {kLinkProtOn, kLinkAttenuatorMax, kLinkAmpOn},
       "!!!!  TEMP ALLARM: 80.50 (2)\n"},
      {85.0f, {kErrTemp1Alarm}, {}, nullptr},  // once per alarm
      {77.0f, {kErrTemp1Alarm}, {}, nullptr},  // not yet below the band
      {76.9f, {kErrTemp1Recovered}, {kLinkAmpBypass}, "!!!! END TEMPERATURE ERROR (2)\n"},
      {78.0f, {kErrTemp1Recovered, kErrTemp1Warning}, {}, nullptr},
      {76.0f, {kErrTemp1Recovered}, {}, "!!!! WARNING: Warning Temperatura Rientrato!! (23)\n"},
      {81.0f, {kErrTemp1Alarm}, {kLinkProtOn, kLinkAttenuatorMax, kLinkAmpOn}, nullptr},
  };
  // Steps run in order on shared state, so each expectation depends on the steps before it.
  for (const Step& s : steps) {
    sensor1(s.t);
    EXPECT_EQ(ErrorListSnapshot(w), s.listed) << s.t;
    EXPECT_EQ(drain(), s.queued) << s.t;
    if (s.trace != nullptr) {
      EXPECT_TRUE(traced(s.trace)) << s.trace;
    }
  }
  // The recovery code latches the protection.
  EXPECT_NE(ErrFlagsSnapshot(w) & 1, 0);
}

// With a 70.0 maximum and the same 3-degree band, 68.0 warns, 71.0 alarms and 60.0 recovers, each
// under sensor two's codes.
TEST_F(TemperatureTest, SensorTwoUsesItsOwnCodes) {
  w.thermal.Isteresi1 = 3;
  auto sensor2 = [&](float t) {
    GestTemperatureFunction(w, kErrTemp2Alarm, kErrTemp2Recovered, kErrTemp2Warning, t, 70.0f);
  };
  sensor2(68.0f);
  EXPECT_EQ(ErrorListSnapshot(w), (std::vector<int32_t>{kErrTemp2Warning}));
  sensor2(71.0f);
  EXPECT_EQ(ErrorListSnapshot(w), (std::vector<int32_t>{kErrTemp2Alarm}));
  sensor2(60.0f);
  EXPECT_EQ(ErrorListSnapshot(w), (std::vector<int32_t>{kErrTemp2Recovered}));
}

// Even 95 degrees with logging switched on lists nothing, queues nothing and creates no log file.
TEST_F(TemperatureTest, NothingWhileErrorsAreInhibited) {
  w.errors.ErrInhibit = kErrInhibitUntilAnswer;
  w.thermal.EnableLOGTemp = 1;
  sensor1(95.0f);
  EXPECT_TRUE(ErrorListSnapshot(w).empty());
  EXPECT_TRUE(drain().empty());
  EXPECT_FALSE(root.exists(kTempLogPath));
}

// An alarm with logging on appends the header and an alarm record, then clears tempLogResetDone.
// With logging off, only the alarm is listed: no file appears and the flag keeps its value.
TEST_F(TemperatureTest, AlarmWritesTheAlarmRecordAndRestartsTheLogLater) {
  w.thermal.EnableLOGTemp = 1;
  w.meas.tempLogResetDone = 1;
  w.meas.Temp1 = 81.0f;
  w.meas.Temp2 = 40.0f;
  sensor1(81.0f);
  std::string log = root.read(kTempLogPath);
  ASSERT_EQ(log.rfind(kTempLogHeader, 0), 0u) << log;
  EXPECT_NE(log.find(", 0,81.0,40.0,0.0W,0.00,00.0V,00.0A -> protezione attiva\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(w.meas.tempLogResetDone, 0);

  // Without the log switched on nothing is written.
  std::remove(root.path(kTempLogPath).c_str());
  // The alarm is raised once per alarm, so it must leave the list before the next call can raise
  // it again.
  DeleteErrore(w, kErrTemp1Alarm);
  w.thermal.EnableLOGTemp = 0;
  w.meas.tempLogResetDone = 1;
  sensor1(81.0f);
  EXPECT_EQ(ExistError(w, kErrTemp1Alarm), 1);
  EXPECT_FALSE(root.exists(kTempLogPath));
  EXPECT_EQ(w.meas.tempLogResetDone, 1);
}

// Field order: date, transmit flag, Temp1, Temp2 (two digits before the point, so 7.0 gives 07.0),
// power in W, SWR to two decimals, volts and amps. The third argument adds the protection suffix.
TEST_F(TemperatureTest, LogRecordFormat) {
  w.meas.Temp1 = 45.26f;
  w.meas.Temp2 = 7.0f;
  w.meas.PwrFwd = 5.5f;
  w.meas.SWR = 1.234f;
  w.board.boardPowerClass = '0';
  w.proc.tinyVamp = 200;      // 200 x 3.3 x 118 / 255 / 18 = 16.97 V
  w.meas.rawCurrent = 2048.0f;  // 7.025 A
  const std::string when = "2024-05-01 12:00:00";
  EXPECT_EQ(FormatTempLogRecord(w, when, false),
            "2024-05-01 12:00:00, 0,45.3,07.0,5.5W,1.23,17.0V,07.0A\n");
  // The transmit bit turns the second field from 0 to 1.
  w.meas.stFlags2 = kSt2Transmit | kSt2Alarm | kSt2ProtBypass;
  w.meas.PwrFwd = 123.46f;
  w.meas.SWR = 100.0f;
  w.meas.Temp2 = 101.0f;
  EXPECT_EQ(FormatTempLogRecord(w, when, true),
            "2024-05-01 12:00:00, 1,45.3,101.0,123.5W,100.00,17.0V,07.0A -> protezione attiva\n");
}

// Each call, including both deletions, runs the rw remount and then the ro remount. Four calls
// therefore give eight commands.
TEST_F(TemperatureTest, LogFileIsWrittenUnderTheRemountBracket) {
  LogTempFunction(w, 0);
  LogTempFunction(w, 0);
  std::string log = root.read(kTempLogPath);
  ASSERT_EQ(log.rfind(kTempLogHeader, 0), 0u);
  std::string records = log.substr(std::string(kTempLogHeader).size());
  // If the first newline is at index n, each record is n + 1 bytes long. Two equal records then
  // total 2n + 2 bytes.
  ASSERT_EQ(records.size(), 2 * records.find('\n') + 2) << records;
  // The record starts with the local date and time.
  const std::string dt = records.substr(0, 19);
  for (size_t i : {4u, 7u}) EXPECT_EQ(dt[i], '-') << dt;
  EXPECT_EQ(dt[10], ' ') << dt;
  for (size_t i : {13u, 16u}) EXPECT_EQ(dt[i], ':') << dt;
  // The second field is 0 because stFlags2 is clear.
  EXPECT_EQ(records.substr(19, 4), ", 0,");

  // -1 removes the log file instead of appending a record.
  LogTempFunction(w, -1);
  EXPECT_FALSE(root.exists(kTempLogPath));
  LogTempFunction(w, -1);  // nothing to delete is no failure
  const std::vector<std::string> bracket = {kRw, kRo, kRw, kRo, kRw, kRo, kRw, kRo};
  EXPECT_EQ(root.platform().commands(), bracket);
  EXPECT_FALSE(logged("can't"));
}

// A failed rw remount is reported with the shell's exit code, both in the log and in the trace.
TEST_F(TemperatureTest, LogFailures) {
  // The partition stays read-only: nothing is written, the failure is
  // reported.
  root.platform().answer(kRw, [](const std::string&) { return plat::ShellResult{32, ""}; });
  LogTempFunction(w, 0);
  EXPECT_FALSE(root.exists(kTempLogPath));
  EXPECT_TRUE(logged("can't mount rw /opt/set/ error 32"));
  EXPECT_TRUE(traced("can't mount rw /opt/set/ error 32\n"));

  // The log cannot be opened: the record is dropped, the partition goes
  // back to read-only.
  root.platform().answer(kRw, [](const std::string&) { return plat::ShellResult{0, ""}; });
  root.platform().answer(kRo, [](const std::string&) { return plat::ShellResult{1, ""}; });
  // A directory at the log path makes opening it for appending fail. The ro remount still runs
  // afterwards, and its own failure is reported.
  std::filesystem::create_directories(root.path(kTempLogPath));
  LogTempFunction(w, 1);
  EXPECT_TRUE(logged("can't open " + root.path(kTempLogPath) + " for appending"));
  EXPECT_TRUE(logged("can't mount ro /opt/set/ error 1"));
  EXPECT_EQ(root.platform().commands().back(), kRo);
}

// The first output line gives CPUTemp1, and the second line's value after its prefix gives
// CPUTemp2. A missing or unreadable value keeps the previous one, so 46.5 and 52.0 carry over from
// earlier cases. The 61.25 becomes 61.2 because only four characters are read.
TEST_F(TemperatureTest, ControllerTemperatureFromMyTemp) {
  struct Case {
    const char* output;
    float cpu1, cpu2;
  } cases[] = {
      {"48.3\ntemp=51.5'C\n", 48.3f, 51.5f},
      {"47\r\ntemp=52.0'C\r\n", 47.0f, 52.0f},
      {"46.5\n", 46.5f, 52.0f},               // no second line: kept
      {"not a number\ntemp=", 46.5f, 52.0f},  // nothing readable
      {"", 46.5f, 52.0f},
      {" 60\nGPU: 61.25 and more\n", 60.0f, 61.2f},  // four characters after the prefix
  };
  for (const Case& c : cases) {
    std::string output = c.output;
    root.platform().answer("my_temp", [output](const std::string&) {
      return plat::ShellResult{0, output};
    });
    ReadCPUTemp(w);
    EXPECT_FLOAT_EQ(w.thermal.CPUTemp1, c.cpu1) << c.output;
    EXPECT_FLOAT_EQ(w.thermal.CPUTemp2, c.cpu2) << c.output;
  }
  // The tool cannot be started: the values stay, the failure is logged.
  root.platform().answer("my_temp", [](const std::string&) { return plat::ShellResult{-1, ""}; });
  ReadCPUTemp(w);
  ReadCPUTemp(w);
  EXPECT_FLOAT_EQ(w.thermal.CPUTemp1, 60.0f);
  EXPECT_TRUE(logged("my_temp cannot be started"));
  EXPECT_EQ(root.platform().commands().back(), "my_temp");
}

}  // namespace
