/*
 * Checks the text summary FormatInfoFile builds from the works state, and how WrInfoFile writes
 * it. The fixture sets each board, measurement, thermal, link and processor field the summary
 * reads to a fixed value, so the tests compare exact text. The last test also checks the remount
 * commands around the write. It also checks that a failed remount leaves the file as it was.
 */
#include "system/info_file.h"

#include <gtest/gtest.h>

#include <string>

#include "core/works.h"
#include "display/utf8.h"
#include "support/fresh_works.h"

namespace {

// Walks the string with the display's UTF-8 decoder; any character it marks invalid fails the
// check.
bool validUtf8(const std::string& s) {
  int32_t pos = 0;
  int valid = 0;
  uint32_t code = 0;
  while (utf8_get_next_char(reinterpret_cast<const uint8_t*>(s.data()),
                            static_cast<int32_t>(s.size()), &pos, &valid, &code) > 0)
    if (valid == 0) return false;
  return true;
}

class InfoFile : public ::testing::Test, public testing_support::FreshWorks {
 protected:
  void SetUp() override {
    w.board.boardVersion.set("001.020");
    w.board.HWver.set("2.1");
    w.board.SerialNumber.set("SN12345");
    w.board.Company.set("ACME");
    w.board.boardRegion = '1';
    w.board.boardPowerClass = '0';
    w.meas.PwrFwd = 50.25f;
    w.meas.PwrRefl = 1.5f;
    w.meas.PwrInput = 2.0f;
    w.meas.SWR = 1.25f;
    // Shown with one decimal, 7.025 A becomes "Current:007.0A".
    w.meas.rawCurrent = 2048.0f;  // 7.025 A
    w.meas.Temp1 = 35.5f;
    w.meas.Temp2 = 40.0f;
    w.thermal.CPUTemp1 = 50.0f;
    w.thermal.CPUTemp2 = 51.5f;
    w.thermal.MaxTemperature = 60.0f;
    w.thermal.FanSpeedSent = 40;
    w.meas.stFlags1 = 0x05;
    w.meas.stFlags2 = 0x01;
    w.link.retryTotal = 3;
    w.link.retryFailures = 1;
    w.proc.tinyVersion = 0x1a;
    w.proc.tinyV12 = 0;
    w.proc.tinyV15 = 0;
    w.proc.tinyVamp = 200;  // 16.97 V on the 60 W model
  }
};

TEST_F(InfoFile, SummaryInCelsius) {
  // Region '1' shows as "TYPE: USA" and power class '0' as "MAXPOWER: 60W". 50.25 shows as
  // "FWD:50.2", 1.25 as "SWR:1.2", and tinyVersion 0x1a as "ver. 1a".
  EXPECT_EQ(FormatInfoFile(w, "2026-12-13 07:30:00"),
            "TIME: 2026-12-13 07:30:00\n"
            "SW ver. 01.034\nFW ver. 001.020\nHW ver. 2.1\n"
            "Serial Number: SN12345 \nCompany: ACME\nTYPE: USA\nMAXPOWER: 60W\n"
            "FWD:50.2 \nRFL:1.5 \nPW:2.0 \nSWR:1.2\n"
            "Current:007.0A (2048.0), Tbrd:35.50°C, Thsk:40.00°C\n"
            "CPU:50.0°C, GPU:51.5°C\n"
            "Set Point Alarm 60.00°C, FAN: 40% \n"
            "State 0x05 0x01,ES:3,ER:1 \n"
            "ver. 1a, V12: 0.0V, V15: 0.0V, Vamp: 17.0V\n");
  // The degree sign is its two UTF-8 bytes.
  EXPECT_NE(FormatInfoFile(w, "t").find("Tbrd:35.50\xc2\xb0"), std::string::npos);
}

TEST_F(InfoFile, SummaryInFahrenheit) {
  // TempMode 1 gives Fahrenheit: 35.5 °C becomes 95.90 (35.5 × 9/5 + 32), 40 becomes 104.00, 51.5
  // becomes 124.7 and the 60 alarm becomes 140.0.
  w.thermal.TempMode = 1;
  std::string s = FormatInfoFile(w, "t");
  EXPECT_NE(s.find("Current:007.0A (2048.0), Tbrd:95.90°F, Thsk:104.00°F\n"), std::string::npos)
      << s;
  EXPECT_NE(s.find("CPU:122.0°F, GPU:124.7°F\n"), std::string::npos) << s;
  EXPECT_NE(s.find("Set Point Alarm 140.0°F, FAN: 40% \n"), std::string::npos) << s;
}

TEST_F(InfoFile, BoardTextsBecomeValidUtf8Lines) {
  w.board.SerialNumber.set("SN\xff\xfe\n1\xc3");
  w.board.Company.set("Caf\xc3\xa9");  // a valid character stays
  // Both fields set to 255 show as "---".
  w.board.boardRegion = 255;           // not answered yet
  w.board.boardPowerClass = 255;
  std::string s = FormatInfoFile(w, "t");
  EXPECT_TRUE(validUtf8(s));
  EXPECT_NE(s.find("Serial Number: SN???1? \nCompany: Caf\xc3\xa9\nTYPE: ---\nMAXPOWER: ---\n"),
            std::string::npos)
      << s;
}

TEST_F(InfoFile, WrittenUnderTheRemount) {
  root.write(kInfoFilePath, "old summary\n");
  WrInfoFile(w);
  std::string s = root.read(kInfoFilePath);
  EXPECT_EQ(s.rfind("TIME: ", 0), 0u) << s;
  EXPECT_NE(s.find("FW ver. 001.020\n"), std::string::npos);
  EXPECT_EQ(s.find("old summary"), std::string::npos);
  // The file is written between a read-write remount and a read-only one, in that order.
  EXPECT_EQ(root.platform().commands(),
            (std::vector<std::string>{"mount -o remount defaults,rw /opt/set",
                                      "mount -v -n -o remount -r /opt/set"}));

  // Answering the read-write remount with status 32 makes it fail. The second write must then
  // leave the earlier file byte for byte and log the error.
  root.platform().answer("mount -o remount defaults,rw", [](const std::string&) {
    return plat::ShellResult{32, ""};
  });
  w.meas.PwrFwd = 99.0f;
  WrInfoFile(w);
  EXPECT_EQ(root.read(kInfoFilePath), s);
  EXPECT_TRUE(logged("can't mount rw /opt/set/ error 32"));
}

}  // namespace
