#include "settings/setup_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/works.h"
#include "stand_in_services.h"
#include "support/test_root.h"

namespace {

// Splits at '\n' with getline. A final newline adds no empty line, a last line without one still
// counts, and any '\r' stays in the line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

// Returns the rest of the first line that starts with the key and ": ", so MaxTemperature never
// matches the MaxTemperature2 line. Gives "<missing>" when no line matches.
std::string valueIn(const std::string& file, const std::string& key) {
  for (const std::string& l : lines(file))
    if (l.rfind(key + ": ", 0) == 0) return l.substr(key.size() + 2);
  return "<missing>";
}

class SetupFile : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the test root exists before Works is made.
  testing_support::TestRoot root;
  std::unique_ptr<Works> works = std::make_unique<Works>(sim::StandInServices());

  // The same Works takes every read within a test, so values set by earlier reads stand when a
  // later file lacks their keys.
  void readWith(const std::string& content) {
    root.write(kSetupPath, content);
    readSetup(*works);
  }
  std::string written() {
    writeSetup(*works);
    return root.read(kSetupPath);
  }
};

// NumAntenna is stored one above the index, so 3 gives antennaIdx 2. The file written back holds
// all 75 keys, with Passphrase first and NumAntenna on the 24th line.
TEST_F(SetupFile, OnlyNumAntennaGivesDefaultsAndWritesAllKeys) {
  readWith("NumAntenna: 3\n");
  EXPECT_EQ(works->op.antennaIdx, 2);
  EXPECT_EQ(works->setup->EnableKeyb, '1');
  EXPECT_STREQ(works->setup->LinPort, "/dev/ttyAMA0");
  EXPECT_EQ(works->remote.TcpPort, 6666);
  std::vector<std::string> out = lines(written());
  ASSERT_EQ(out.size(), 75u);
  EXPECT_EQ(out[0], "Passphrase: ");
  EXPECT_EQ(out[23], "NumAntenna: 3");
  EXPECT_EQ(out[74], "ViewTX: 0");
}

TEST_F(SetupFile, ScaledValuesReadAndWriteBack) {
  struct Case {
    const char* key;
    const char* in;
    const char* out;
  } cases[] = {
      {"MaxTemperature", "150", "200"},  // 15.0 raised to 20.0
      {"SWRescAutoTune", "150", "150"},
      {"SWRescAutoTune", "29", "29"},  // 0.29 must not drift to 28
      {"OffsetPlot", "25", "20"},      // integer division
      {"Peak_ValDec", "13", "13"},
      {"BTN_longpress_Time", "7", "7"},
      {"AudioCompress", "24000", "24000"},
      {"TcpPort", "7000", "7000"},
  };
  // MaxTemperature is in tenths: 150 is 15.0, which is raised and written as 200. SWRescAutoTune
  // is in hundredths. OffsetPlot 25 is read as 25 / 10 = 2, so 20 comes back. Peak_ValDec and
  // BTN_longpress_Time are in tenths.
  for (const Case& c : cases) {
    readWith(std::string(c.key) + ": " + c.in + "\n");
    EXPECT_EQ(valueIn(written(), c.key), c.out) << c.key << " " << c.in;
  }
}

TEST_F(SetupFile, NumericCopies) {
  // ChunkTime in milliseconds sets both frame counts at 48 per millisecond, so 5.0 gives 240.
  // BufferingTime over ChunkTime, 100.0 / 5.0, gives the ratio 20. AudioCompress fills decCompress
  // and encBitrate alike.
  readWith(
      "MaxTemperature: 150\nSWRescAutoTune: 150\nOffsetPlot: 25\nChunkTime: 5.0\n"
      "BufferingTime: 100.0\nAudioCompress: 24000\nEnableFFT: 1\nPeak_ValDec: 15\n");
  // 150 tenths is 15.0, which is raised to 20.0 as in TemperatureClamp.
  EXPECT_FLOAT_EQ(works->thermal.MaxTemperature, 20.0f);
  EXPECT_FLOAT_EQ(works->tuner.SWRescAutoTune, 1.5f);
  EXPECT_DOUBLE_EQ(works->ui.OffsetPlot, 2.0);
  EXPECT_EQ(works->remote.captureFrames, 240);
  EXPECT_EQ(works->remote.playbackFrames, 240);
  EXPECT_EQ(works->remote.bufferingRatio, 20);
  EXPECT_EQ(works->remote.decCompress, 24000);
  EXPECT_EQ(works->remote.encBitrate, 24000);
  EXPECT_DOUBLE_EQ(works->ui.PeakDecrement, 1.5);
  // Enable1600 (default '1') is read after EnableFFT and sets the level flag.
  EXPECT_EQ(works->setup->EnableFFTlevel, '1');
}

// A fresh start on an empty root: every key, in its place. A key held in
// the record has the record's start-up value (InitGlobalVar, or 0 where the
// record gives none); the others the key's own default.
TEST_F(SetupFile, FreshStartWritesTheDefaultsKeyByKey) {
  // The lines are in the order writeSetup puts them, so a key inserted in writeSetup shifts every
  // later line and fails this table.
  const std::pair<const char*, const char*> expected[] = {
      {"Passphrase", ""},
      {"EnableKeyb", "1"},
      {"EnableSpi", "0"},
      {"EnableTouch", "0"},
      {"DelayedTouch", "0"},
      {"EnableGPIO", "1"},
      {"EnableRead", "0"},
      {"EnableWrite", "0"},
      {"EnableCAT", "0"},
      {"EnableLinear", "1"},
      {"EnableTime", "1"},
      {"WebSocket", "1"},
      {"Pitch", "2500"},
      {"Quality", "100"},
      {"AudioIn", "hw:1"},
      {"InChannels", "2"},
      {"AudioCompress", "30000"},
      {"AudioOut", "hw:1"},
      {"Server", "127.0.0.1"},
      {"TcpPort", "6666"},
      {"CatPort", "/dev/ZARNCAT"},
      {"SerPort", "/dev/ZARNSER"},
      {"LinPort", "/dev/ttyAMA0"},
      {"NumAntenna", "1"},  // antenna 0, plus one
      {"EnablePwrPeak", "0"},
      {"TempMode", "0"},
      {"FreqSensIn", "0"},
      {"FreqPeriodTime", "10"},
      {"AttenuatorTune", "0"},
      {"SWRescAutoTune", "0"},
      {"ViewTimeStr", "0"},
      {"ViewTemp", "0"},
      {"MaxTemperature", "700"},   // 70.0 in tenths
      {"MaxTemperature2", "800"},  // 80.0
      {"AutoTuneMaxCicli", "0"},
      {"PowerUnits", "0"},
      {"SaveScreenIdx", "0"},
      {"AutoTuneMode", "0"},
      {"EnableFFT", "0"},
      {"Divide", "4"},
      {"MaxTempAllowed", "75"},  // not scaled
      {"MaxTempAllowed2", "85"},
      {"PSpar1", "1"},
      {"PSpar2", "1000"},
      {"Isteresi1", "3"},
      {"Isteresi2", "1"},
      {"PSpar3", "0"},
      {"PSpar4", "0"},
      {"OffsetPlot", "0"},
      {"RefLevelPlot", "0"},
      {"RefPosPlot", "10"},
      {"PointDivPlot", "10"},
      {"CatSerialPort", "/dev/ZARN817"},
      {"TUNEenabled", "0"},
      {"NumBanco", "0"},
      {"GMpar1", "2"},
      {"GMpar2", "100"},
      {"Peak_media", "2"},
      {"Peak_ValDec", "10"},  // 1.0 in tenths
      {"Peak_TimeDec", "1"},
      {"Peak_Time", "3000"},
      {"MAXbank", "3"},
      {"BTN_longpress_Time", "5"},  // 0.5 s in tenths
      {"EnableDebug", "0"},
      {"Enable1600", "1"},
      {"EnableLOGTemp", "0"},
      {"AudioBuffers", "20"},
      {"AutoTuneTipo", "0"},
      {"CPUTempVentola", "80"},
      {"CPUPercVentola", "70"},
      {"ChunkTime", "10.000000"},
      {"BufferingTime", "100.000000"},
      {"FANmode", "0"},
      {"ViewType", "1"},
      {"ViewTX", "0"},
  };
  // With no file under the root, readSetup writes a file of defaults, which is then read back as
  // text.
  readSetup(*works);
  std::vector<std::string> out = lines(root.read(kSetupPath));
  ASSERT_EQ(out.size(), std::size(expected));
  for (size_t i = 0; i < out.size(); ++i)
    EXPECT_EQ(out[i], std::string(expected[i].first) + ": " + expected[i].second)
        << "line " << i + 1;
  // The numeric copies are those values: the alarm limits stay within what
  // the amplifier allows, and the audio frames are the record's.
  EXPECT_EQ(works->thermal.MaxTempAllowed, 75);
  // 70.0 is under the allowed 75, so no clamp moves it.
  EXPECT_FLOAT_EQ(works->thermal.MaxTemperature, 70.0f);
  EXPECT_EQ(works->op.MAXbank, 3);
  EXPECT_EQ(works->remote.captureFrames, 240);
  EXPECT_EQ(works->remote.playbackFrames, 240);
  EXPECT_EQ(works->remote.encBitrate, 30000);
  EXPECT_STREQ(works->remote.serverAddr, "127.0.0.1");
  // Read back, the file gives the same record and is written the same.
  const std::string first = root.read(kSetupPath);
  // Reading the written file and writing again must reproduce it byte for byte, so no value drifts
  // through scaling.
  readSetup(*works);
  EXPECT_EQ(written(), first);
  // The keys without a line keep their character: the links start enabled.
  EXPECT_EQ(works->setup->EnableRixLink, '1');
  EXPECT_EQ(works->setup->EnableCatSerial, '1');
  EXPECT_EQ(works->setup->terminator, 0);
}

// A file that lacks a key held in works: the record's value stands, and is
// what the log shows and the file gets back.
TEST_F(SetupFile, MissingKeyKeepsTheRecordValue) {
  // ChunkTime 2.5 gives 2.5 × 48 = 120 frames, and the other keys keep the record's values.
  readWith("NumAntenna: 2\nChunkTime: 2.500000\n");
  EXPECT_EQ(works->thermal.MaxTempAllowed2, 85);
  EXPECT_EQ(works->thresh.PSpar2, 1000);
  EXPECT_EQ(works->remote.AudioBuffers, 20);
  EXPECT_EQ(works->remote.captureFrames, 120);
  EXPECT_EQ(works->remote.bufferingRatio, 0);  // no BufferingTime line
  // The log shows the value between dashes.
  EXPECT_TRUE(root.logged("info: MaxTempAllowed2: -85-"));
  EXPECT_EQ(valueIn(written(), "MaxTempAllowed2"), "85");
}

// Each value read lands in its numeric copy, and is written back unchanged.
TEST_F(SetupFile, EveryNumericCopyReadAndWrittenBack) {
  struct Case {
    const char* key;
    const char* value;
    // Capture-free lambdas convert to these function pointers. Each reads one copy as a double, so
    // int and float fields compare alike within 1e-6.
    double (*copy)(const Works&);
    double want;
  } cases[] = {
      {"AudioCompress", "24000", [](const Works& w) { return 1.0 * w.remote.encBitrate; }, 24000},
      {"TcpPort", "7000", [](const Works& w) { return 1.0 * w.remote.TcpPort; }, 7000},
      {"NumAntenna", "3", [](const Works& w) { return 1.0 * w.op.antennaIdx; }, 2},
      {"EnablePwrPeak", "1", [](const Works& w) { return 1.0 * w.ui.EnablePwrPeak; }, 1},
      {"TempMode", "2", [](const Works& w) { return 1.0 * w.thermal.TempMode; }, 2},
      {"FreqSensIn", "1", [](const Works& w) { return 1.0 * w.tuner.FreqSensIn; }, 1},
      {"FreqPeriodTime", "25", [](const Works& w) { return 1.0 * w.tuner.FreqPeriodTime; }, 25},
      {"AttenuatorTune", "2", [](const Works& w) { return 1.0 * w.tuner.AttenuatorTune; }, 2},
      {"SWRescAutoTune", "175", [](const Works& w) { return 1.0 * w.tuner.SWRescAutoTune; }, 1.75},
      {"ViewTimeStr", "1", [](const Works& w) { return 1.0 * w.ui.ViewTimeStr; }, 1},
      {"ViewTemp", "1", [](const Works& w) { return 1.0 * w.ui.ViewTemp; }, 1},
      {"MaxTemperature", "655", [](const Works& w) { return 1.0 * w.thermal.MaxTemperature; },
       65.5},
      {"MaxTemperature2", "615", [](const Works& w) { return 1.0 * w.thermal.MaxTemperature2; },
       61.5},
      {"AutoTuneMaxCicli", "7", [](const Works& w) { return 1.0 * w.tuner.AutoTuneMaxCicli; }, 7},
      {"PowerUnits", "1", [](const Works& w) { return 1.0 * w.ui.PowerUnits; }, 1},
      {"SaveScreenIdx", "5", [](const Works& w) { return 1.0 * w.ui.SaveScreenIdx; }, 5},
      {"AutoTuneMode", "2", [](const Works& w) { return 1.0 * w.tuner.AutoTuneMode; }, 2},
      {"Divide", "8", [](const Works& w) { return 1.0 * w.ui.Divide; }, 8},
      {"MaxTempAllowed", "700", [](const Works& w) { return 1.0 * w.thermal.MaxTempAllowed; }, 700},
      {"MaxTempAllowed2", "800", [](const Works& w) { return 1.0 * w.thermal.MaxTempAllowed2; },
       800},
      {"PSpar1", "4", [](const Works& w) { return 1.0 * w.thresh.PSpar1; }, 4},
      {"PSpar2", "160", [](const Works& w) { return 1.0 * w.thresh.PSpar2; }, 160},
      {"Isteresi1", "5", [](const Works& w) { return 1.0 * w.thermal.Isteresi1; }, 5},
      {"Isteresi2", "6", [](const Works& w) { return 1.0 * w.thermal.Isteresi2; }, 6},
      {"PSpar3", "310", [](const Works& w) { return 1.0 * w.thresh.PSpar3; }, 310},
      {"PSpar4", "110", [](const Works& w) { return 1.0 * w.thresh.PSpar4; }, 110},
      {"OffsetPlot", "-30", [](const Works& w) { return w.ui.OffsetPlot.load(); }, -3},
      {"RefLevelPlot", "-20", [](const Works& w) { return 1.0 * w.ui.RefLevelPlot; }, -20},
      {"RefPosPlot", "12", [](const Works& w) { return 1.0 * w.ui.RefPosPlot; }, 12},
      {"PointDivPlot", "5", [](const Works& w) { return 1.0 * w.ui.PointDivPlot; }, 5},
      {"TUNEenabled", "-1", [](const Works& w) { return 1.0 * w.tuner.TUNEenabled; }, -1},
      {"NumBanco", "3", [](const Works& w) { return 1.0 * w.op.NumBanco; }, 3},
      {"GMpar1", "3", [](const Works& w) { return 1.0 * w.thresh.GMpar1; }, 3},
      {"GMpar2", "90", [](const Works& w) { return 1.0 * w.thresh.GMpar2; }, 90},
      {"Peak_media", "4", [](const Works& w) { return 1.0 * w.ui.fattoremedia; }, 4},
      {"Peak_ValDec", "25", [](const Works& w) { return w.ui.PeakDecrement.load(); }, 2.5},
      {"Peak_TimeDec", "3", [](const Works& w) { return 1.0 * w.ui.PeakDecrementTime; }, 3},
      {"Peak_Time", "1500", [](const Works& w) { return 1.0 * w.ui.TimerPeakSec; }, 1500},
      {"MAXbank", "15", [](const Works& w) { return 1.0 * w.op.MAXbank; }, 15},
      {"BTN_longpress_Time", "8", [](const Works& w) { return w.ui.TIME_LONG_PRESS.load(); }, 0.8},
      {"EnableDebug", "0", [](const Works& w) { return 1.0 * w.ui.EnableDebug; }, 0},
      {"EnableLOGTemp", "0", [](const Works& w) { return 1.0 * w.thermal.EnableLOGTemp; }, 0},
      {"AudioBuffers", "12", [](const Works& w) { return 1.0 * w.remote.AudioBuffers; }, 12},
      {"CPUTempVentola", "65", [](const Works& w) { return 1.0 * w.thermal.CPUTempVentola; }, 65},
      {"CPUPercVentola", "60", [](const Works& w) { return 1.0 * w.thermal.CPUPercVentola; }, 60},
      {"FANmode", "1", [](const Works& w) { return 1.0 * w.thermal.FANmode; }, 1},
      {"ViewType", "2", [](const Works& w) { return 1.0 * w.ui.ViewType; }, 2},
      {"ViewTX", "1", [](const Works& w) { return 1.0 * w.ui.ViewTX; }, 1},
  };
  // Each value must land scaled in its copy and be written back as the same text. For example,
  // SWRescAutoTune 175 becomes 1.75, OffsetPlot -30 becomes -3, BTN_longpress_Time 8 becomes 0.8,
  // and NumAntenna 3 becomes index 2. MaxTemperature 655 and MaxTemperature2 615 come before the
  // MaxTempAllowed cases, so the limits of 75 and 85 still hold and neither is clamped.
  for (const Case& c : cases) {
    readWith(std::string(c.key) + ": " + c.value + "\n");
    EXPECT_NEAR(c.copy(*works), c.want, 1e-6) << c.key;
    EXPECT_EQ(valueIn(written(), c.key), c.value) << c.key;
  }
}

TEST_F(SetupFile, DebugTwoIsWrittenAsZero) {
  // A level of 2, set in the record after reading, goes to the file as 0.
  readWith("EnableDebug: 1\n");
  works->ui.EnableDebug = 2;
  EXPECT_EQ(valueIn(written(), "EnableDebug"), "0");
}

TEST_F(SetupFile, CrLfReadsLikeLf) {
  readWith("NumAntenna: 2\r\nServer: 10.0.0.7\r\nPassphrase: abc\r\n");
  EXPECT_EQ(works->op.antennaIdx, 1);
  EXPECT_STREQ(works->setup->Server, "10.0.0.7");
  EXPECT_STREQ(works->remote.serverAddr, "10.0.0.7");
  EXPECT_STREQ(works->remote.Passphrase, "abc");

  // Every key of a whole file, with values other than the defaults.
  readWith(
      "Passphrase: xyz\nEnableKeyb: 0\nServer: 192.168.1.20\nNumAntenna: 3\n"
      "MaxTemperature: 650\nSWRescAutoTune: 180\nOffsetPlot: 30\nDivide: 8\n"
      "ChunkTime: 20.000000\nBufferingTime: 200.000000\nCatSerialPort: /dev/ttyUSB3\n");
  // The record is written with LF, every LF is turned into CR LF, and the result is read again and
  // written. That output must match the LF text.
  const std::string lf = written();
  std::string crlf;
  for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  readWith(crlf);
  EXPECT_EQ(written(), lf);
}

TEST_F(SetupFile, MissingFileIsCreatedWithDefaults) {
  // Reading with no file both logs the failed open and creates a full file of 75 lines.
  readSetup(*works);
  EXPECT_TRUE(root.exists(kSetupPath));
  EXPECT_EQ(lines(root.read(kSetupPath)).size(), 75u);
  EXPECT_NE(root.platform().traceText().find("Init Setup! \n"), std::string::npos);
  bool logged = false;
  for (const std::string& l : root.platform().logLines())
    logged |= l == "error: can't open /opt/set/setup.txt";
  EXPECT_TRUE(logged);
}

TEST_F(SetupFile, BadValuesGiveDefinedResults) {
  // Pitch keeps 9 of its 300 characters and Server keeps 15 of 60. "abc" reads as 0 and "12z" as
  // 12. An empty NumAntenna leaves index 0, and 99999999999999 stops at 2147483647, the int
  // maximum.
  std::string longLine = "Pitch: " + std::string(300, 'x') + "\n";
  readWith(longLine + "Server: " + std::string(60, 'y') + "\nTcpPort: abc\nFreqPeriodTime: 12z\n" +
           "NumAntenna: \nMAXbank: 99999999999999\n" + std::string("\x01\xff\x00garbage\n", 11));
  // The long line is cut; its continuation never counts as a line.
  EXPECT_EQ(std::string(works->setup->Pitch), std::string(9, 'x'));
  EXPECT_EQ(std::string(works->setup->Server), std::string(15, 'y'));
  EXPECT_EQ(works->remote.TcpPort, 0);
  EXPECT_EQ(works->tuner.FreqPeriodTime, 12);
  EXPECT_EQ(works->op.antennaIdx, 0);  // empty value keeps the default
  EXPECT_EQ(works->op.MAXbank, 2147483647);
}

TEST_F(SetupFile, PassPhraseNeverLoggedAndFileOwnerOnly) {
  // The passphrase goes through both a read and a write, and neither the logs nor the trace may
  // hold it. The file is readable and writable by its owner alone, mode 0600.
  readWith("Passphrase: hunter2\n");
  writeSetup(*works);
  for (const std::string& l : root.platform().logLines())
    EXPECT_EQ(l.find("hunter2"), std::string::npos) << l;
  EXPECT_EQ(root.platform().traceText().find("hunter2"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(root.path(kSetupPath).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SetupFile, WriteIsBracketedByRemounts) {
  readWith("NumAntenna: 1\n");
  writeSetup(*works);
  std::vector<std::string> cmds = root.platform().commands();
  // Reading an existing file issues no shell command, so the write's read-write and read-only
  // remounts are the only two recorded.
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0], "mount -o remount defaults,rw /opt/set");
  EXPECT_EQ(cmds[1], "mount -v -n -o remount -r /opt/set");
}

TEST_F(SetupFile, TemperatureClamp) {
  struct Case {
    float max, max2;
    int allowed, allowed2;
    float wantMax, wantMax2;
  } cases[] = {{15.0f, 10.0f, 75, 85, 20.0f, 20.0f},
               {90.0f, 95.0f, 75, 85, 75.0f, 85.0f},
               {60.0f, 70.0f, 75, 85, 60.0f, 70.0f}};
  // VerifyTemperature raises each limit below 20.0 to 20.0 and lowers each limit above its allowed
  // value to that value, 90 to 75 and 95 to 85. It leaves 60 and 70 as they are.
  for (const Case& c : cases) {
    works->thermal.MaxTemperature = c.max;
    works->thermal.MaxTemperature2 = c.max2;
    works->thermal.MaxTempAllowed = c.allowed;
    works->thermal.MaxTempAllowed2 = c.allowed2;
    VerifyTemperature(*works);
    EXPECT_FLOAT_EQ(works->thermal.MaxTemperature, c.wantMax);
    EXPECT_FLOAT_EQ(works->thermal.MaxTemperature2, c.wantMax2);
  }
}

TEST_F(SetupFile, NameKeepsLastLine) {
  root.write(kNamePath, "first\nAmp Two\n");
  // Of the two lines the last is kept, newline included.
  LoadNameRIXOLM(*works);
  EXPECT_STREQ(works->proc.amplifierName, "Amp Two\n");
}

}  // namespace
