/*
 * Checks the band table's file handling. Bank numbers map to file names, LoadTabConfig reads a
 * bank file into the table and returns the interface type named by its header, SaveTabConfig
 * writes the table back, and ReadBandFile parses rows into a separate BandTable. kNames, kLow and
 * kHigh mirror the eleven default rows. defaultFile builds a valid file from them, so each case
 * varies only the header or the option columns.
 */
#include "station/band_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "station_fixture.h"

using station_test::StationTest;

namespace {

const char* const kNames[] = {"160m", "80m", "60m", "40m", "30m", "20m",
                              "17m",  "15m", "12m", "10m", "6m"};
const int32_t kLow[] = {1800000,  3500000,  5330500,  7000000,  10100000, 14000000,
                        18068000, 21000000, 24890000, 28000000, 50000000};
const int32_t kHigh[] = {2000000,  4000000,  5450000,  7300000,  10150000, 14350000,
                         18168000, 21450000, 24990000, 29700000, 54000000};

// The default table as a file, with the given header and option columns.
std::string defaultFile(const std::string& header, const std::string& options) {
  std::string text = header;
  for (int i = 0; i < 11; ++i)
    text += std::string(kNames[i]) + " " + std::to_string(kLow[i]) + " " +
            std::to_string(kHigh[i]) + " " + options + "\n";
  return text;
}

// Checks the count, names and limits of the eleven defaults; option fields are left to each test.
void expectDefaultLimits(Works& w) {
  ASSERT_EQ(w.station.tabAntennaNum, 11);
  for (int i = 0; i < 11; ++i) {
    EXPECT_STREQ(w.station.tabAntenna[i].Band, kNames[i]);
    EXPECT_EQ(w.station.tabAntenna[i].FreqLow, kLow[i]);
    EXPECT_EQ(w.station.tabAntenna[i].FreqHigh, kHigh[i]);
  }
}

// Banks 1 to 19 get a _bN suffix, while 0 and anything outside that range, such as 20 or -1, use
// the plain name. TuneFileName counts antennas from 0 but names them from 1, so antenna 2 gives
// atu_ant3.
TEST(BankFileNames, NumberedBanksOneToNineteen) {
  struct Case {
    int bank;
    const char* bands;
    const char* tune3;
  } cases[] = {
      {0, "/opt/set/antenna.txt", "/opt/set/atu_ant3.txt"},
      {1, "/opt/set/antenna_b1.txt", "/opt/set/atu_ant3_b1.txt"},
      {19, "/opt/set/antenna_b19.txt", "/opt/set/atu_ant3_b19.txt"},
      {20, "/opt/set/antenna.txt", "/opt/set/atu_ant3.txt"},
      {-1, "/opt/set/antenna.txt", "/opt/set/atu_ant3.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AntennaFileName(c.bank), c.bands) << c.bank;
    EXPECT_EQ(TuneFileName(c.bank, 2), c.tune3) << c.bank;
  }
  EXPECT_EQ(TuneFileName(4, 0), "/opt/set/atu_ant1_b4.txt");
}

TEST_F(StationTest, MissingFileGivesDefaultsAndTypeOne) {
  w.op.bankLoaded = 3;
  // Options set beforehand show that a missing file resets every row's options to the defaults.
  w.station.tabAntenna[4].AmpEnable = 1;
  w.station.tabAntenna[4].Att = 2;
  EXPECT_EQ(LoadTabConfig(w, 0), kIfRix);
  expectDefaultLimits(w);
  for (const BandRow& r : w.station.tabAntenna) {
    EXPECT_EQ(r.AmpEnable, 0);
    EXPECT_EQ(r.Ant, 1);
    EXPECT_EQ(r.Atu, 1);
    EXPECT_EQ(r.Att, 0);
    EXPECT_EQ(r.PwrIn, 0.0f);
  }
  // Without a file the band is not marked to be applied again.
  EXPECT_EQ(w.op.bankLoaded, 3);
  // With one it is.
  root.write("/opt/set/antenna.txt", defaultFile("!Gen\n", "1 1 1 1 1.0"));
  EXPECT_EQ(LoadTabConfig(w, 0), kIfGeneric);
  EXPECT_EQ(w.op.bankLoaded, -1);
}

// The last line starting with "!" decides the type, matched on its first three characters, so
// "!Genesis" counts as Gen. Unknown or shorter tags give 1, a trailing CR is ignored, and a line
// starting with ";" is skipped.
TEST_F(StationTest, InterfaceTypeFromHeaderLines) {
  struct Case {
    const char* header;
    int type;
  } cases[] = {
      {"", 1},       {"!Gen\n", 0},       {"!Rix\n", 1},        {"!817\n", 2},
      {"!Xyz\n", 1}, {"!817\n!Gen\n", 0}, {"!Genesis\n", 0},    {"!\n", 1},
      {"!81\n", 1},  {"!817\r\n", 2},     {";!Gen\n!817\n", 2},
  };
  for (const Case& c : cases) {
    // The options 1 2 0 1 0.5 are valid, so all eleven rows load whatever the header says.
    root.write("/opt/set/antenna_b3.txt", defaultFile(c.header, "1 2 0 1 0.5"));
    EXPECT_EQ(LoadTabConfig(w, 3), c.type) << c.header;
    EXPECT_EQ(w.station.tabAntennaNum, 11) << c.header;
  }
}

TEST_F(StationTest, SaveWritesHeaderAndRowsAndReadsBack) {
  InitTabAntenna(w, 0);
  w.station.tabAntenna[5].AmpEnable = 1;
  w.station.tabAntenna[5].Ant = 3;
  w.station.tabAntenna[5].Atu = 0;
  w.station.tabAntenna[5].Att = 2;
  w.station.tabAntenna[5].PwrIn = 2.5f;
  struct Case {
    int mode;
    const char* header;
  } cases[] = {{0, "!Gen\n"}, {1, "!Rix\n"}, {2, "!817\n"}, {-1, "!Rix\n"}};
  // Modes 0, 1 and 2 write !Gen, !Rix and !817, and any other mode, such as -1, writes !Rix. Each
  // header is four characters plus the newline, so five characters are compared.
  for (const Case& c : cases) {
    w.op.ModeWorkIdx = c.mode;
    ASSERT_TRUE(SaveTabConfig(w, 7));
    std::string text = root.read("/opt/set/antenna_b7.txt");
    EXPECT_EQ(text.substr(0, 5), c.header);
  }
  std::string text = root.read("/opt/set/antenna_b7.txt");
  // Each row is written as name, low, high, amplifier, antenna, tuner, attenuator, and power with
  // one decimal.
  EXPECT_NE(text.find("\n160m 1800000 2000000 0 1 1 0 0.0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n20m 14000000 14350000 1 3 0 2 2.5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n6m 50000000 54000000 0 1 1 0 0.0\n"), std::string::npos) << text;

  InitTabAntenna(w, 0);
  EXPECT_EQ(LoadTabConfig(w, 7), kIfRix);
  const BandRow& r = w.station.tabAntenna[5];
  EXPECT_EQ(r.AmpEnable, 1);
  EXPECT_EQ(r.Ant, 3);
  EXPECT_EQ(r.Atu, 0);
  EXPECT_EQ(r.Att, 2);
  EXPECT_FLOAT_EQ(r.PwrIn, 2.5f);
  // Before writing, the settings folder is remounted read-write as the first shell command.
  EXPECT_EQ(root.platform().commands().front(), "mount -o remount defaults,rw /opt/set");
}

// Because one row has a zero lower limit, every name and limit goes back to the defaults and
// "Error Reinit antenna" is traced. The option columns read from the file, including Atu 0, are
// kept in each row.
TEST_F(StationTest, ZeroLimitResetsNamesAndLimitsKeepsOptions) {
  std::string text = "!Gen\n";
  for (int i = 0; i < 11; ++i) {
    int32_t low = i == 6 ? 0 : kLow[i] + 1;  // the 17m row has no lower limit
    text += "X" + std::to_string(i) + " " + std::to_string(low) + " " + std::to_string(kHigh[i]) +
            " 1 " + std::to_string(i % 3 + 1) + " 0 " + std::to_string(i % 4) + " 1.5\n";
  }
  root.write("/opt/set/antenna.txt", text);
  EXPECT_EQ(LoadTabConfig(w, 0), kIfGeneric);
  expectDefaultLimits(w);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(w.station.tabAntenna[i].AmpEnable, 1) << i;
    EXPECT_EQ(w.station.tabAntenna[i].Ant, i % 3 + 1) << i;
    EXPECT_EQ(w.station.tabAntenna[i].Atu, 0) << i;
    EXPECT_EQ(w.station.tabAntenna[i].Att, i % 4) << i;
    EXPECT_FLOAT_EQ(w.station.tabAntenna[i].PwrIn, 1.5f) << i;
  }
  EXPECT_NE(traceText().find("Error Reinit antenna\n"), std::string::npos);
}

// What one line of a band file becomes.
TEST_F(StationTest, RowParsing) {
  // Numbers are read with C integer prefixes: 0x is hex and a leading 0 is octal, so 016 is 14. In
  // "018", 01 gives low 1 and 8 gives high, so every later field shifts one place and the missing
  // power defaults to 1.0. With commas, the name takes "20m,140", the eighth character is dropped,
  // "0000" reads as low 0, and later fields are still found after their commas. Power 99 loads as
  // 5.0, and -1.5 or nan as 0.0.
  struct Case {
    const char* line;
    const char* band;
    int32_t low, high;
    int amp, ant, atu, att;
    float pwr;
  } cases[] = {
      {"20m 14000000 14350000 1 2 0 3 2.5", "20m", 14000000, 14350000, 1, 2, 0, 3, 2.5f},
      {"20m\t14000000\t14350000\t1\t2\t0\t3\t2.5", "20m", 14000000, 14350000, 1, 2, 0, 3, 2.5f},
      {"20m 0xD59F80 0XDAF6B0 1 2 0 3 2.5", "20m", 14000000, 14350000, 1, 2, 0, 3, 2.5f},
      // A leading 0 is octal; an 8 ends the octal number and starts the next.
      {"oct 016 020 1 1 1 1 1.0", "oct", 14, 16, 1, 1, 1, 1, 1.0f},
      {"oct 018 020 1 1 1 1", "oct", 1, 8, 20, 1, 1, 1, 1.0f},
      // The option bytes are decimal whatever they look like.
      {"dec 1 2 01 03 00 02 0.5", "dec", 1, 2, 1, 3, 0, 2, 0.5f},
      {"20m,14000000,14350000,1,2,0,3,2.5", "20m,140", 0, 14350000, 1, 2, 0, 3, 2.5f},
      // Longer names are cut at 7, reading goes on after the eighth character.
      {"1234567X 1 2 1 1 1 1 1.0", "1234567", 1, 2, 1, 1, 1, 1, 1.0f},
      {"123456789 1 2 1 1 1 1 1.0", "1234567", 9, 1, 2, 1, 1, 1, 1.0f},
      // Options outside their range fall back to the field's default.
      {"bad 1 2 1 7 0 9 99", "bad", 1, 2, 1, 1, 0, 0, 5.0f},
      {"neg 1 2 -1 -2 300 -3 -1.5", "neg", 1, 2, 0, 1, 0, 0, 0.0f},
      {"nan 1 2 1 1 1 1 nan", "nan", 1, 2, 1, 1, 1, 1, 0.0f},
  };
  // Each line is read as the only row of a !Gen file, through ReadBandFile and not into the
  // station's table.
  for (const Case& c : cases) {
    root.write("/opt/set/antenna_b1.txt", std::string("!Gen\n") + c.line + "\n");
    BandTable t;
    ASSERT_TRUE(ReadBandFile("/opt/set/antenna_b1.txt", t));
    ASSERT_EQ(t.count, 1) << c.line;
    const BandRow& r = t.rows[0];
    EXPECT_STREQ(r.Band, c.band) << c.line;
    EXPECT_EQ(r.FreqLow, c.low) << c.line;
    EXPECT_EQ(r.FreqHigh, c.high) << c.line;
    EXPECT_EQ(r.AmpEnable, c.amp) << c.line;
    EXPECT_EQ(r.Ant, c.ant) << c.line;
    EXPECT_EQ(r.Atu, c.atu) << c.line;
    EXPECT_EQ(r.Att, c.att) << c.line;
    EXPECT_FLOAT_EQ(r.PwrIn, c.pwr) << c.line;
  }
}

TEST_F(StationTest, BadFilesLoadAsDefined) {
  // At 633 characters the line passes the 511 cut, so the trailing 99 is lost and the row reads as
  // if it were not there.
  std::string longLine = "20m 14000000 14350000 1 2 0 3 2.5" + std::string(600, ' ') + "99";
  struct Case {
    const char* what;
    std::string text;
    int count;
    bool defaults;  // names and limits back to the defaults
    bool lastKept;  // the last row is not in the file
  } cases[] = {
      {"comments and CR LF",
       "; saved bank\r\n!817\r\n;20m 1 2\r\n20m 14000000 14350000 1 2 0 3 2.5\r\n", 1, false, true},
      {"blank lines hold no row", "!Gen\n\n20m 14000000 14350000 1 2 0 3 2.5\n   \n", 1, false,
       true},
      {"long line cut at 511", "!Gen\n" + longLine + "\n", 1, false, true},
      {"rows beyond 11 ignored", defaultFile("!Gen\n", "1 1 1 1 1.0") + "X 1 2 0 0 0 0 0\n", 11,
       false, false},
      {"garbage", "!Gen\nhello world\n", 11, true, true},
      {"missing fields", "!Gen\n20m 14000000\n", 11, true, true},
      {"frequency beyond 32 bits", "!Gen\n20m 0x1FFFFFFFF 14350000 1 1 1 1 1\n", 11, true, true},
      {"binary", std::string("\x01\xff\x80 12\0 3", 10), 11, true, true},
      {"header only", "!Gen\n", 0, false, true},
  };
  for (const Case& c : cases) {
    // What the record held before: every band on, attenuator 2.
    InitTabAntenna(w, 0);
    for (BandRow& r : w.station.tabAntenna) {
      r.AmpEnable = 1;
      r.Att = 2;
    }
    root.write("/opt/set/antenna.txt", c.text);
    // The returned type is ignored, because only the table left behind matters here.
    LoadTabConfig(w, 0);
    EXPECT_EQ(w.station.tabAntennaNum, c.count) << c.what;
    // A row the file does not hold keeps its content, but the amplifier is
    // off there.
    const BandRow& last = w.station.tabAntenna[10];
    // For the unreadable files the names and limits reset to the defaults, yet row 10 keeps Att 2,
    // so options survive that reset. Only a twelfth-row file sets row 10 from its own line, with
    // amplifier 1 and attenuator 1.
    EXPECT_EQ(last.AmpEnable, c.lastKept ? 0 : 1) << c.what;
    EXPECT_EQ(last.Att, c.lastKept ? 2 : 1) << c.what;
    if (c.defaults) {
      expectDefaultLimits(w);
    } else if (c.count == 1) {
      EXPECT_STREQ(w.station.tabAntenna[0].Band, "20m") << c.what;
      EXPECT_EQ(w.station.tabAntenna[0].FreqLow, 14000000) << c.what;
      EXPECT_EQ(w.station.tabAntenna[0].FreqHigh, 14350000) << c.what;
      EXPECT_FLOAT_EQ(w.station.tabAntenna[0].PwrIn, 2.5f) << c.what;
    }
  }
}

// InitTabAntenna(w, 1) restores the count, names and limits but keeps option fields.
// InitTabAntenna(w, 0) resets those too.
TEST_F(StationTest, InitKeepsOrResetsOptions) {
  InitTabAntenna(w, 0);
  w.station.tabAntennaNum = 3;
  copyText(w.station.tabAntenna[2].Band, "odd");
  w.station.tabAntenna[2].FreqLow = 5;
  w.station.tabAntenna[2].Att = 3;
  w.station.tabAntenna[2].PwrIn = 4.0f;
  InitTabAntenna(w, 1);
  expectDefaultLimits(w);
  EXPECT_EQ(w.station.tabAntenna[2].Att, 3);
  EXPECT_FLOAT_EQ(w.station.tabAntenna[2].PwrIn, 4.0f);
  InitTabAntenna(w, 0);
  EXPECT_EQ(w.station.tabAntenna[2].Att, 0);
  EXPECT_FLOAT_EQ(w.station.tabAntenna[2].PwrIn, 0.0f);
}

TEST(DrivePower, TruncatedToHundredMilliwatts) {
  struct Case {
    float watts;
    int32_t mw;
  } cases[] = {{2.55f, 2500}, {0.0f, 0},    {0.05f, 0}, {0.1f, 100},
               {4.99f, 4900}, {5.0f, 5000}, {-1.0f, 0}, {NAN, 0}};
  for (const Case& c : cases) EXPECT_EQ(DrivePowerMilliwatts(c.watts), c.mw) << c.watts;
}

}  // namespace
