/*
 * Tests for bank handling: stepping to the next bank, cycling a bank's interface type, loading a
 * bank's band table and tune memories, deleting bank files and copying one bank onto another. Each
 * test runs on the StationTest fixture, whose root is a scratch file tree and whose platform
 * records shell commands and log lines, while w is the station state that every function under
 * test reads and changes. Bank 0's files have no bank suffix and other banks add "_bN". The first
 * line of an antenna file names the interface type. Tune-memory files are named ant1..ant3 but are
 * addressed as antennas 0..2 in code.
 */
#include "station/banks.h"
#include "tuner/tune_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protection/errors.h"
#include "station/band_table.h"
#include "station_fixture.h"

using station_test::StationTest;

namespace {

using Cmds = std::vector<int32_t>;
using Texts = std::vector<std::string>;

// Builds a band file from a header line plus one band row named `band`. The header must carry its
// own newline, as every caller's does.
std::string oneRowFile(const char* header, const char* band) {
  return std::string(header) + band + " 14000000 14350000 1 2 0 1 1.0\n";
}

// Adds helpers that write and count the four files of a bank, so a test can see exactly which bank
// a delete touched.
class BanksTest : public StationTest {
 protected:
  // The four files of a bank, written with recognisable contents.
  void writeBank(int bank) {
    // The band name "bN" lets a later load be traced back to the bank it came from.
    root.write(AntennaFileName(bank), oneRowFile("!Gen\n", ("b" + std::to_string(bank)).c_str()));
    for (int a = 0; a < 3; ++a) root.write(TuneFileName(bank, a), "1 2 3\n");
  }
  // Returns 0..4. Three full banks with one file removed therefore sum to 11.
  int bankFilesPresent(int bank) {
    int n = root.exists(AntennaFileName(bank)) ? 1 : 0;
    for (int a = 0; a < 3; ++a) n += root.exists(TuneFileName(bank, a)) ? 1 : 0;
    return n;
  }
  // True when any recorded shell command contains "rm" anywhere, so a false result shows that the
  // deletes unlinked files without a shell.
  bool anyRm() {
    for (const std::string& c : root.platform().commands())
      if (c.find("rm") != std::string::npos) return true;
    return false;
  }
};

// With MAXbank 20, bank 19 is the last one, so ChangeBanco wraps to 0 and loads bank 0's
// unnumbered files: the "!817" header gives kIfFt817 and atu_ant3.txt fills antenna 2's memory.
// The step also resets bankLoaded to -1 and stores the new bank in setup.txt.
TEST_F(BanksTest, LastBankWrapsToBankZeroAndItsUnnumberedFiles) {
  root.write("/opt/set/antenna.txt", oneRowFile("!817\n", "zero"));
  root.write("/opt/set/antenna_b19.txt", oneRowFile("!Gen\n", "last"));
  root.write("/opt/set/atu_ant3.txt", "2115 7075000 1 2 33 44\n");
  w.op.MAXbank = 20;
  w.op.NumBanco = 19;
  ChangeBanco(w);
  EXPECT_EQ(w.op.NumBanco, 0);
  EXPECT_STREQ(w.station.tabAntenna[0].Band, "zero");
  EXPECT_EQ(w.op.ModeWorkIdx, kIfFt817);
  // Antenna index 2 reads atu_ant3.txt, and C is the last field of its row, 44.
  EXPECT_EQ(LoadTuneValFromTabRam(2115, 2, w).C, 44);  // bank 0's tune memory
  EXPECT_EQ(w.op.bankLoaded, -1);
  EXPECT_NE(root.read("/opt/set/setup.txt").find("NumBanco: 0\n"), std::string::npos);

  // Bank 1 has no antenna file, so the 11-row default table loads and the mode falls back to
  // kIfRix.
  ChangeBanco(w);
  EXPECT_EQ(w.op.NumBanco, 1);
  EXPECT_EQ(w.station.tabAntennaNum, 11);  // bank 1 has no file: the defaults
  EXPECT_EQ(w.op.ModeWorkIdx, kIfRix);
}

// Each call moves the mode one step (0 to 1, 1 to 2, 2 to 0, and out-of-range -1 to 0), rewrites
// the bank's band file with the new header, and queues one kLinkGeneralSet. It turns on
// EnableRixLink only for mode 1 and EnableCatSerial only for mode 2.
TEST_F(BanksTest, InterfaceTypeSwitchesLinksAndIsSaved) {
  struct Case {
    int before;
    int after;
    const char* header;
    char rix, cat;
  } cases[] = {
      {0, 1, "!Rix\n", '1', '0'},
      {1, 2, "!817\n", '0', '1'},
      {2, 0, "!Gen\n", '0', '0'},
      {-1, 0, "!Gen\n", '0', '0'},
  };
  // Gives the band file a table to write back.
  InitTabAntenna(w, 0);
  w.errors.ErrInhibit = 0;  // as after the board's first answer
  w.op.NumBanco = 5;
  w.setup->EnableRixLink = '0';
  w.setup->EnableCatSerial = '0';
  for (const Case& c : cases) {
    // Each case starts from an empty record, so the queue check sees only this change.
    rec = {};
    AddErrore(w, kErrRixExtio);
    w.op.ModeWorkIdx = c.before;
    ChangeInterfaceBanco(w);
    EXPECT_EQ(w.op.ModeWorkIdx, c.after);
    EXPECT_EQ(root.read("/opt/set/antenna_b5.txt").substr(0, 5), c.header);
    EXPECT_EQ(static_cast<char>(w.setup->EnableRixLink), c.rix) << c.after;
    EXPECT_EQ(static_cast<char>(w.setup->EnableCatSerial), c.cat) << c.after;
    EXPECT_EQ(queued(), (Cmds{kLinkGeneralSet}));
    // Leaving the RIX link clears its warning.
    EXPECT_EQ(ExistError(w, kErrRixExtio) != 0, c.before != 1) << c.after;
    // Removed after every check so that no case inherits the warning.
    DeleteErrore(w, kErrRixExtio);
  }
}

// The "!817" header of bank 2 overrides the setup flags: RIX off, CAT on. atu_ant2_b2.txt is
// antenna index 1, and L is its fifth field, 7.
TEST_F(BanksTest, LoadAllBankTableAppliesTheBankInterface) {
  root.write("/opt/set/antenna_b2.txt", oneRowFile("!817\n", "two"));
  root.write("/opt/set/atu_ant2_b2.txt", "900 1800000 1 1 7 8\n");
  w.setup->EnableRixLink = '1';
  w.setup->EnableCatSerial = '0';
  LoadAllBankTable(w, 2);
  EXPECT_EQ(w.op.ModeWorkIdx, kIfFt817);
  EXPECT_EQ(static_cast<char>(w.setup->EnableRixLink), '0');
  EXPECT_EQ(static_cast<char>(w.setup->EnableCatSerial), '1');
  EXPECT_EQ(LoadTuneValFromTabRam(900, 1, w).L, 7);
}

// Kinds 0..2 are the tune files ant1..ant3 and kind 3 is the antenna file. Every case refills
// banks 0, 7 and 19 (12 files) and expects 11, so exactly one file goes.
TEST_F(BanksTest, DeleteFileConfRemovesOneFileWithoutShell) {
  struct Case {
    int bank, kind;
    std::string gone;
  } cases[] = {
      {0, 0, "/opt/set/atu_ant1.txt"},     {0, 3, "/opt/set/antenna.txt"},
      {7, 1, "/opt/set/atu_ant2_b7.txt"},  {19, 2, "/opt/set/atu_ant3_b19.txt"},
      {19, 3, "/opt/set/antenna_b19.txt"},
  };
  for (const Case& c : cases) {
    for (int b : {0, 7, 19}) writeBank(b);
    EXPECT_TRUE(DeleteFileConf(w, c.bank, c.kind));
    EXPECT_FALSE(root.exists(c.gone)) << c.gone;
    EXPECT_EQ(bankFilesPresent(0) + bankFilesPresent(7) + bankFilesPresent(19), 11) << c.gone;
  }
  writeBank(0);
  // An out-of-range bank or kind still returns true and deletes nothing, as the four files of bank
  // 0 show.
  EXPECT_TRUE(DeleteFileConf(w, 20, 3));  // bank 20 and above: nothing
  EXPECT_TRUE(DeleteFileConf(w, -1, 3));
  EXPECT_TRUE(DeleteFileConf(w, 0, 4));
  EXPECT_EQ(bankFilesPresent(0), 4);
  EXPECT_TRUE(DeleteFileConf(w, 3, 3));  // a missing file is no failure
  EXPECT_FALSE(anyRm());
}

TEST_F(BanksTest, DeleteRefusedWhenPartitionStaysReadOnly) {
  writeBank(4);
  // The fake shell fails the remount to read-write with status 32. The delete must then refuse,
  // keep every file and log the code.
  root.platform().answer("mount -o remount defaults,rw", [](const std::string&) {
    return plat::ShellResult{32, ""};
  });
  EXPECT_FALSE(DeleteFileConf(w, 4, 3));
  EXPECT_EQ(bankFilesPresent(4), 4);
  EXPECT_NE(logText().find("can't mount rw /opt/set/ error 32"), std::string::npos);
}

TEST_F(BanksTest, DeleteFailureIsLoggedWithBank) {
  // A folder in place of the file cannot be unlinked.
  root.write("/opt/set/antenna_b6.txt/x", "");
  // The test expects false, and a log line that names the bank.
  EXPECT_FALSE(DeleteFileConf(w, 6, 3));
  EXPECT_NE(logText().find("can't delete file bank 6"), std::string::npos);
}

// A bank below MAXbank deletes only that bank and reloads the current bank 1, which now has no
// files and gets the defaults. A value equal to MAXbank deletes banks 0..MAXbank-1 and leaves
// banks 3 and 4.
TEST_F(BanksTest, DeleteOneBankOrAllAndReload) {
  w.op.MAXbank = 3;
  w.op.NumBanco = 1;
  for (int b = 0; b < 5; ++b) writeBank(b);
  // A stale value, to show that the delete resets it to -1.
  w.op.bankLoaded = 4;
  DeleteBank(w, 1);
  EXPECT_EQ(bankFilesPresent(1), 0);
  EXPECT_EQ(bankFilesPresent(0) + bankFilesPresent(2), 8);
  EXPECT_EQ(w.station.tabAntennaNum, 11);  // bank 1 is gone: the defaults
  EXPECT_STREQ(w.station.tabAntenna[0].Band, "160m");
  EXPECT_EQ(w.op.bankLoaded, -1);

  writeBank(1);
  DeleteBank(w, 3);  // MAXbank: every bank 0..MAXbank-1
  for (int b = 0; b < 3; ++b) EXPECT_EQ(bankFilesPresent(b), 0) << b;
  EXPECT_EQ(bankFilesPresent(3) + bankFilesPresent(4), 8);
}

// Only bank files go: filter.txt stays, and no shell rm is used.
TEST_F(BanksTest, FactoryResetDeletesBanksZeroToNineteen) {
  for (int b = 0; b < 20; ++b) writeBank(b);
  root.write("/opt/set/filter.txt", "1 2 1\n");
  DeleteAllBankFiles(w);
  for (int b = 0; b < 20; ++b) EXPECT_EQ(bankFilesPresent(b), 0) << b;
  EXPECT_TRUE(root.exists("/opt/set/filter.txt"));
  EXPECT_FALSE(anyRm());
}

// CopyBank takes bank 2's rows and tune files but writes the header of the current mode, which is
// Generic from bank 1. It then reloads bank 1, so 900 is found in tune memory and bank 2's 2115 is
// not.
TEST_F(BanksTest, CopyBankWritesTheCurrentTypeAndReloadsCurrentBank) {
  root.write("/opt/set/antenna_b2.txt", oneRowFile("!817\n", "src"));
  root.write("/opt/set/antenna_b1.txt", oneRowFile("!Gen\n", "cur"));
  root.write("/opt/set/atu_ant1_b2.txt", "2115 7075000 1 2 33 44\n");
  root.write("/opt/set/atu_ant1_b1.txt", "900 1800000 1 1 7 8\n");
  w.op.NumBanco = 1;
  LoadAllBankTable(w, 1);
  rec = {};
  CopyBank(w, 2, 6);
  BandTable copy;
  ASSERT_TRUE(ReadBandFile("/opt/set/antenna_b6.txt", copy));
  // The header is the interface type of the current work mode, as every
  // band file written.
  EXPECT_EQ(copy.type, kIfGeneric);
  ASSERT_EQ(copy.count, 1);
  EXPECT_STREQ(copy.rows[0].Band, "src");
  // substr(5) skips the five-character header line, which here differs ("!817\n" against
  // "!Gen\n").
  EXPECT_EQ(root.read("/opt/set/antenna_b6.txt").substr(5),
            root.read("/opt/set/antenna_b2.txt").substr(5));
  EXPECT_STREQ(w.station.tabAntenna[0].Band, "cur");
  EXPECT_EQ(w.op.ModeWorkIdx, kIfGeneric);
  // The tune memories are copied, and the current bank's are back in memory.
  EXPECT_EQ(root.read("/opt/set/atu_ant1_b6.txt"), "2115 7075000 1 2 33 44\n");
  EXPECT_EQ(root.read("/opt/set/atu_ant2_b6.txt"), "");
  EXPECT_EQ(LoadTuneValFromTabRam(900, 0, w).L, 7);
  EXPECT_EQ(LoadTuneValFromTabRam(2115, 0, w).present, 0);

  // A source without a file copies the defaults.
  CopyBank(w, 9, 6);
  ASSERT_TRUE(ReadBandFile("/opt/set/antenna_b6.txt", copy));
  // The 11 default rows.
  EXPECT_EQ(copy.count, 11);
  EXPECT_EQ(copy.type, kIfGeneric);
}

}  // namespace
