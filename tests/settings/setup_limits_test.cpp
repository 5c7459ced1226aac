// Setup values that a board command cannot carry, and a setup file that is
// there but cannot be read.
#include "settings/setup_limits.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "core/works.h"
#include "settings/setup_file.h"
#include "stand_in_services.h"
#include "support/stand_ins.h"
#include "support/test_root.h"

namespace {

// Each value is held to its command's field when read, the correction is
// logged, the record keeps the text as written, and only a save writes the
// held value back.
TEST(SetupLimits, ValuesAreHeldToTheirCommandFields) {
  struct Case {
    const char* line;
    const char* key;
    long held;
    long (*value)(const Works&);
  } cases[] = {
      {"NumAntenna: 7", "NumAntenna", 2, [](const Works& w) -> long { return w.op.antennaIdx; }},
      {"NumAntenna: 0", "NumAntenna", 0, [](const Works& w) -> long { return w.op.antennaIdx; }},
      {"FreqSensIn: x", "FreqSensIn", 9, [](const Works& w) -> long { return w.tuner.FreqSensIn; }},
      {"FreqPeriodTime: -40", "FreqPeriodTime", 0,
       [](const Works& w) -> long { return w.tuner.FreqPeriodTime; }},
      {"AttenuatorTune: 7", "AttenuatorTune", 3,
       [](const Works& w) -> long { return w.tuner.AttenuatorTune; }},
      {"PSpar1: 123456", "PSpar1", 9999, [](const Works& w) -> long { return w.thresh.PSpar1; }},
      {"PSpar4: -1", "PSpar4", 0, [](const Works& w) -> long { return w.thresh.PSpar4; }},
      {"GMpar2: 99999", "GMpar2", 9999, [](const Works& w) -> long { return w.thresh.GMpar2; }},
      {"FANmode: 5", "FANmode", 2, [](const Works& w) -> long { return w.thermal.FANmode; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    testing_support::TestRoot here;
    auto w = std::make_unique<Works>(sim::StandInServices());
    here.write(kSetupPath, std::string(c.line) + "\n");
    readSetup(*w);
    EXPECT_EQ(c.value(*w), c.held);
    EXPECT_TRUE(here.logged(std::string("setup: ") + c.key));
    // The file is not rewritten by reading it.
    EXPECT_EQ(here.read(kSetupPath), std::string(c.line) + "\n");
  }
}

TEST(SetupLimits, ValuesInRangeAreNotTouchedOrLogged) {
  testing_support::TestRoot root;
  auto works = std::make_unique<Works>(sim::StandInServices());
  root.write(kSetupPath,
             "NumAntenna: 3\nFreqPeriodTime: 9999\nPSpar2: 0\nGMpar1: 9999\nFANmode: 2\n");
  readSetup(*works);
  EXPECT_EQ(works->op.antennaIdx, 2);
  EXPECT_EQ(works->tuner.FreqPeriodTime, 9999);
  EXPECT_EQ(works->thresh.GMpar1, 9999);
  EXPECT_EQ(works->thermal.FANmode, 2);
  EXPECT_FALSE(root.logged("held at"));
}

TEST(SetupLimits, ASaveWritesTheHeldValues) {
  testing_support::TestRoot root;
  auto works = std::make_unique<Works>(sim::StandInServices());
  root.write(kSetupPath, "PSpar3: 77777\n");
  readSetup(*works);
  EXPECT_STREQ(works->setup->PSpar3, "77777");  // the text as the operator wrote it
  writeSetup(*works);
  EXPECT_NE(root.read(kSetupPath).find("PSpar3: 9999\n"), std::string::npos);
}

// A setup file that is there but cannot be read keeps its place: the
// controller runs on the defaults, says why, and no save replaces it.
TEST(SetupLimits, UnreadableSetupFileIsLeftAlone) {
  for (const testing_support::FileStandIn& c : testing_support::FileStandIns()) {
    SCOPED_TRACE(c.name);
    testing_support::TestRoot here;
    auto w = std::make_unique<Works>(sim::StandInServices());
    const std::string real = here.path(kSetupPath);
    c.make(real);
    const auto before = testing_support::Identity(real);
    readSetup(*w);
    EXPECT_EQ(w->op.antennaIdx, 0);  // the defaults
    EXPECT_STREQ(w->setup->LinPort, "/dev/ttyAMA0");
    EXPECT_TRUE(here.logged("can't read /opt/set/setup.txt: "));
    EXPECT_TRUE(here.logged("can't open /opt/set/setup.txt"));
    EXPECT_FALSE(here.traced("Init Setup!"));
    EXPECT_TRUE(here.platform().commands().empty());  // nothing was written
    // A later save does not replace it either.
    writeSetup(*w);
    EXPECT_TRUE(here.logged("can't replace "));
    EXPECT_EQ(testing_support::Identity(real), before);
  }
}

TEST(SetupLimits, MissingSetupFileIsCreated) {
  testing_support::TestRoot root;
  auto works = std::make_unique<Works>(sim::StandInServices());
  readSetup(*works);
  EXPECT_TRUE(root.traced("Init Setup! \n"));
  EXPECT_TRUE(root.exists(kSetupPath));
}

}  // namespace
