/*
 * Tests how ReadLANconnection turns the output of the my_zarn program into the connection text,
 * the update offer and the offered board version in w.sys, and how LANInfoThread wraps that
 * reading. Each test has the test platform answer kLanInfoProgram with a canned exit status and
 * transcript, calls the reader, then checks the state fields and the trace and log lines left
 * behind. In the cases, the first line carries the offered program and board versions, and the
 * last line, cut at a tab, becomes the connection text.
 */
#include "system/lan_info.h"

#include <gtest/gtest.h>

#include <string>

#include "core/works.h"
#include "support/fresh_works.h"

namespace {

class LanInfo : public ::testing::Test, public testing_support::FreshWorks {
 protected:
  // The running versions: program 01.034 (kVersionText), board 001.020.
  void SetUp() override { w.board.boardVersion.set("001.020"); }
  // Output and status are captured by value so the canned answer outlives the caller's string; the
  // command text passed in is ignored.
  void answer(const std::string& output, int status = 0) {
    root.platform().answer(kLanInfoProgram, [output, status](const std::string&) {
      return plat::ShellResult{status, output};
    });
  }
};

// Against the running board 001.020, an offered 001.021 gives 2, while 001.020 or 000.900 give 1,
// because only a newer board adds to a newer program.
TEST_F(LanInfo, OfferedVersionsAgainstTheRunningOnes) {
  struct Case {
    const char* output;
    const char* lanText;
    int update;
    int boardMajor;  // -1: not offered
    int boardMinor;
  } cases[] = {
      {"No Conn\n", "No Conn", 0, -1, -1},
      {"", "No Conn", 0, -1, -1},
      // "No..." offers nothing, whatever the versions.
      {"01.035 001.021\nNo network\n", "No network", 0, -1, -1},
      {"01.035 001.021\nnot connected\n", "not connected", 0, -1, -1},
      // Program newer; board newer, equal, older.
      {"01.035 001.021\nETH0 192.168.1.100\n", "ETH0 192.168.1.100", 2, 1, 21},
      {"01.035 001.020\nETH0\n", "ETH0", 1, 1, 20},
      {"01.035 001.019\nETH0\n", "ETH0", 1, 1, 19},
      {"01.035 000.900\nETH0\n", "ETH0", 1, 0, 900},
      {"02.000 002.000\nETH0\n", "ETH0", 2, 2, 0},
      // Program equal or older: nothing, even with a newer board.
      {"01.034 001.021\nETH0\n", "ETH0", 0, 1, 21},
      {"01.033 009.000\nETH0\n", "ETH0", 0, 9, 0},
      {"00.999 001.021\nETH0\n", "ETH0", 0, 1, 21},
      // The offer writes major 10 for 1.
      {"10.035 001.021\nETH0\n", "ETH0", 2, 1, 21},
      {"10.034 001.021\nETH0\n", "ETH0", 0, 1, 21},
      // Blanks before the board version; lines in between; tabs cut.
      {"01.035    001.021\nupdate.example\nWLAN\tsignal 70\n", "WLAN", 2, 1, 21},
      {"01.035 001.021\r\nETH0\r\n", "ETH0", 2, 1, 21},
      // Short or missing fields.
      {"01.035\nETH0\n", "ETH0", 1, -1, -1},
      {"01.035 001\nETH0\n", "ETH0", 1, -1, -1},
      {"01\nETH0\n", "ETH0", 0, -1, -1},
      {"xx.yyy zzz.www\nETH0\n", "ETH0", 0, -1, -1},
      {"ETH0\n", "ETH0", 0, -1, -1},
      {"\n\n\n", "No Conn", 0, -1, -1},
  };
  for (const Case& c : cases) {
    // Each pass presets values the reader must overwrite: -1 for both board numbers and 7, outside
    // 0..2, for the offer, so a case that leaves a field alone fails.
    w.sys.boardNewMajor = -1;
    w.sys.boardNewMinor = -1;
    w.sys.updateAvailable = 7;
    answer(c.output);
    ReadLANconnection(w);
    EXPECT_EQ(w.sys.lanText.get(), c.lanText) << c.output;
    EXPECT_EQ(w.sys.updateAvailable, c.update) << c.output;
    EXPECT_EQ(w.sys.boardNewMajor, c.boardMajor) << c.output;
    EXPECT_EQ(w.sys.boardNewMinor, c.boardMinor) << c.output;
  }
  // A trace line holds the offer, the whole version line and the connection text; with no version
  // line, two blanks sit side by side.
  EXPECT_TRUE(traced("!!!myzarn: 2 01.035 001.021 ETH0 192.168.1.100\n"));
  EXPECT_TRUE(traced("!!!myzarn: 0  No Conn\n"));
}

TEST_F(LanInfo, BoardNotYetKnownOffersOnlyTheProgram) {
  // With no board version known, the board can't be compared, so a newer program alone gives 1
  // even though 001.021 is offered.
  w.board.boardVersion.set("");
  answer("01.035 001.021\nETH0\n");
  ReadLANconnection(w);
  EXPECT_EQ(w.sys.updateAvailable, 1);
}

TEST_F(LanInfo, LongLinesAreReadWhole) {
  // The 200 extra digits stick to the board version, and the 300-character second line exceeds the
  // connection text's room; both lines must still be split at their line feeds.
  answer("01.035 001.021" + std::string(200, '7') + "\n" + std::string(300, 'E') + "\n");
  ReadLANconnection(w);
  // The connection text keeps what its 32 characters hold.
  EXPECT_EQ(w.sys.lanText.get(), std::string(32, 'E'));
  EXPECT_EQ(w.sys.updateAvailable, 2);
  answer(
      "01.035 001.021 offered since 2026-12-01 with notes\n"
      "ETH0 192.168.100.200 255.255.255.0\n");
  ReadLANconnection(w);
  EXPECT_TRUE(
      traced("!!!myzarn: 2 01.035 001.021 offered since 2026-12-01 with notes "
             "ETH0 192.168.100.200 255.255.255.0\n"));
  // The connection text keeps only the first 32 characters, while the trace above kept both lines
  // whole.
  EXPECT_EQ(w.sys.lanText.get(), "ETH0 192.168.100.200 255.255.255");
}

TEST_F(LanInfo, ProgramThatCannotStartLeavesNoConnAndCarriesOn) {
  struct Case {
    int status;
    const char* output;
    const char* lanText;
  } cases[] = {
      {-1, "01.035 001.021\nETH0\n", "No Conn"},
      {127, "", "No Conn"},                     // the shell did not find it
      {127, "01.035 001.021\nETH0\n", "ETH0"},  // it ran, and ended with 127
  };
  for (const Case& c : cases) {
    // lanText is preset to ETH1 so each case proves the reader wrote it; status -1 gives No Conn
    // whatever the output says.
    w.sys.lanText.set("ETH1");
    answer(c.output, c.status);
    ReadLANconnection(w);
    EXPECT_EQ(w.sys.lanText.get(), c.lanText) << c.status << " " << c.output;
  }
  EXPECT_TRUE(logged("my_zarn cannot be started"));
}

TEST_F(LanInfo, ThreadNotesTheReadingTime) {
  answer("01.035 001.021\nETH0\n");
  w.proc.lanReadTime = -1;
  // The thread must clear lanBusy, stamp lanReadTime (preset to -1) with a non-negative time, and
  // run the bare program name as its last command.
  LANInfoThread(w);
  EXPECT_EQ(w.proc.lanBusy, 0);
  EXPECT_GE(w.proc.lanReadTime, 0);
  EXPECT_EQ(w.sys.lanText.get(), "ETH0");
  EXPECT_EQ(root.platform().commands().back(), "my_zarn");
}

}  // namespace
