/*
 * Tests the software update run. ParseGetpackOutput reads the verdict from a script transcript,
 * ReadSystemGetpack and ReadSystemGetpack2 run kGetpackScript or kGetpack2Script and parse the
 * result, and RunUpdateRequest decides whether a script runs, then queues a board reset and
 * reboots on success. The test platform answers each script path with a canned transcript and exit
 * status. The tests check the outcome, updResult, updMessage, the command ring and the commands
 * run.
 */
#include "system/update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/command_ring.h"
#include "core/works.h"
#include "support/fresh_works.h"
#include "system/service.h"

namespace {

class Update : public ::testing::Test, public testing_support::FreshWorks {
 protected:
  // A later call for the same path replaces the earlier answer, which
  // ScriptsByPathAndOneThatCannotStart relies on.
  void script(const char* path, const std::string& transcript, int status = 0) {
    root.platform().answer(path, [transcript, status](const std::string&) {
      return plat::ShellResult{status, transcript};
    });
  }
  bool ran(const std::string& command) {
    std::vector<std::string> c = root.platform().commands();
    return std::find(c.begin(), c.end(), command) != c.end();
  }
};

// A line starting ALLOK gives 0 and a ZARNE line gives its error code, with the last such line
// winning; with neither, the result is -1. A missing, zero or negative code becomes 1, one too
// large for int becomes INT_MAX, and updMessage takes the line before the error line, empty when
// there is none.
TEST_F(Update, VerdictOfTheScriptOutput) {
  struct Case {
    std::string output;
    int result;
    const char* message;  // updMessage afterwards
  } cases[] = {
      {"ALLOK\n", 0, ""},
      {"", -1, ""},
      {"downloading\ninstalling\n", -1, ""},
      {"download failed: no space\nZARNE ERR 12\n", 12, "download failed: no space"},
      // An error line, then success: the script recovered.
      {"checksum wrong\nZARNE ERR 7\nretry\nALLOK done\n", 0, "checksum wrong"},
      // The last error counts.
      {"a\nZARNE ERR 3\nb\nZARNE ERR 4\n", 4, "b"},
      {"ZARNE ERR 5\n", 5, ""},
      // Everything up to the eleventh character is ignored.
      {"x\nZARNE-----42 and more\n", 42, "x"},
      // An error line always reports a failure.
      {"y\nZARNE\n", 1, "y"},
      {"y\nZARNE ERR -3\n", 1, "y"},
      {"y\nZARNE ERR 0\n", 1, "y"},
      {"y\nZARNE ERR 99999999999999\n", 2147483647, "y"},
      {"no line feed\nZARNE ERR 9", 9, "no line feed"},
      {"  ALLOK\n", -1, ""},
      {std::string(500, 'm') + "\nZARNE ERR 8\n", 8, ""},
  };
  for (const Case& c : cases) {
    w.sys.updMessage.set("");
    EXPECT_EQ(ParseGetpackOutput(w, c.output), c.result) << c.output;
    // Only the 500-character case starts with m; its message is cut to 127 characters.
    if (c.output[0] == 'm') {
      EXPECT_EQ(w.sys.updMessage.get(), std::string(127, 'm'));
    } else {
      EXPECT_EQ(w.sys.updMessage.get(), c.message) << c.output;
    }
  }
}

TEST_F(Update, ScriptsByPathAndOneThatCannotStart) {
  script(kGetpackScript, "ALLOK\n");
  script(kGetpack2Script, "why\nZARNE ERR 21\n");
  EXPECT_EQ(ReadSystemGetpack(w), 0);
  EXPECT_EQ(ReadSystemGetpack2(w), 21);
  // Status 127 with no output counts as a script that could not start, giving -1.
  script(kGetpackScript, "", 127);
  EXPECT_EQ(ReadSystemGetpack(w), -1);
  EXPECT_TRUE(logged("/opt/RixOlm/getpack.sh cannot be started"));
  // A script that ran and ended with 127 has its verdict read.
  script(kGetpack2Script, "tool missing\nZARNE ERR 12\n", 127);
  EXPECT_EQ(ReadSystemGetpack2(w), 12);
  EXPECT_EQ(w.sys.updMessage.get(), "tool missing");
  script(kGetpackScript, "installed\nALLOK\n", 127);
  EXPECT_EQ(ReadSystemGetpack(w), 0);
}

TEST_F(Update, SuccessResetsTheBoardAndReboots) {
  script(kGetpackScript, "fetching 01.035\nALLOK\n");
  w.sys.updFlags = kUpdSoftwareArmed;
  w.sys.updateAvailable = 1;
  w.sys.updResult = 5;
  EXPECT_EQ(RunUpdateRequest(w), UpdateOutcome::Rebooting);
  EXPECT_EQ(w.sys.updResult, 0);
  // The board reset is queued in the command ring, and the reboot is the last shell command.
  EXPECT_EQ(CmdRingSnapshot(w), std::vector<int32_t>{kLinkBoardReset});
  std::vector<std::string> c = root.platform().commands();
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(c.back(), "/sbin/reboot");
  EXPECT_TRUE(ran(kGetpackScript));
  EXPECT_FALSE(ran(kGetpack2Script));
  EXPECT_TRUE(traced("!!!!!!!!!!!!!!!!!!!Start AGG UI...\n"));
  EXPECT_TRUE(traced("!!!!!!!!!!!!!!!!!!!AGG SW end: exit 0\n"));
  EXPECT_TRUE(traced("!!!!!!!AGG SW Wait 5s to exit... 0\n"));
  // "Update UI in progress: Wait for reset" stays up until the reboot.
  EXPECT_NE(w.ui.MessageFlags & kMsgSoftwareUpdate, 0);
}

TEST_F(Update, ServiceBitRunsTheServiceScript) {
  script(kGetpack2Script, "ALLOK\n");
  // kUpdRemoteService selects kGetpack2Script and runs it even though updateAvailable is 0.
  w.sys.updFlags = kUpdSoftwareArmed | kUpdRemoteService;
  w.sys.updateAvailable = 0;
  EXPECT_EQ(RunUpdateRequest(w), UpdateOutcome::Rebooting);
  EXPECT_TRUE(ran(kGetpack2Script));
  EXPECT_FALSE(ran(kGetpackScript));
  EXPECT_TRUE(traced("!!!!!!!!!!!!!!!!!!!Start SERVICE AGG UI...\n"));
  EXPECT_TRUE(traced("!!!!!!!!!!!!!!!!!!!AGG SW SERVICE end: exit 0\n"));
}

TEST_F(Update, NoVerdictOrNothingToRunMeansNoReboot) {
  struct Case {
    const char* name;
    const char* transcript;
    uint8_t updateAvailable;
    UpdateOutcome outcome;
    int updResult;
  } cases[] = {
      {"empty transcript", "", 1, UpdateOutcome::Failed, -1},
      {"error line", "disk full\nZARNE ERR 14\n", 1, UpdateOutcome::Failed, 14},
      // Nothing newer offered: no script runs, and no restart either.
      {"nothing offered", "ALLOK\n", 0, UpdateOutcome::NothingToRun, 0},
      {"board firmware first", "ALLOK\n", 2, UpdateOutcome::NothingToRun, 0},
  };
  // With updateAvailable 0 or 2 no script runs and updResult stays 0, while a failed script stores
  // its verdict there; none of the cases reboots or queues a board command.
  for (const Case& c : cases) {
    script(kGetpackScript, c.transcript);
    w.sys.updFlags = kUpdSoftwareArmed;
    w.sys.updateAvailable = c.updateAvailable;
    EXPECT_EQ(RunUpdateRequest(w), c.outcome) << c.name;
    EXPECT_EQ(w.sys.updResult, c.updResult) << c.name;
    EXPECT_FALSE(ran("/sbin/reboot")) << c.name;
    EXPECT_EQ(CmdRingCount(w), 0) << c.name;
    // The verdict stays on the message line.
    EXPECT_NE(w.ui.MessageFlags & kMsgSoftwareUpdate, 0) << c.name;
  }
  // updMessage still holds the disk-full case's message, since the later cases run no script.
  EXPECT_EQ(w.sys.updMessage.get(), "disk full");
}

TEST_F(Update, RefusedWhenNotArmedOrKeyed) {
  script(kGetpackScript, "ALLOK\n");
  w.sys.updateAvailable = 1;
  w.ui.MessageFlags = kMsgSoftwareUpdate;
  // Without kUpdSoftwareArmed the request is refused and the update message flag is cleared; even
  // when armed, kSt2Transmit or kSt4WakeUp still refuse, and no command runs in any of these.
  w.sys.updFlags = 0;
  EXPECT_EQ(RunUpdateRequest(w), UpdateOutcome::Refused);
  EXPECT_EQ(w.ui.MessageFlags & kMsgSoftwareUpdate, 0);
  w.sys.updFlags = kUpdSoftwareArmed;
  w.meas.stFlags2 = kSt2Transmit;
  EXPECT_EQ(RunUpdateRequest(w), UpdateOutcome::Refused);
  w.meas.stFlags2 = 0;
  w.meas.stFlags4 = kSt4WakeUp;
  EXPECT_EQ(RunUpdateRequest(w), UpdateOutcome::Refused);
  EXPECT_TRUE(root.platform().commands().empty());
}

}  // namespace
