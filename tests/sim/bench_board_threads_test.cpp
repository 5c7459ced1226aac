// The bench puts the simulated board at the controller's amplifier line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "bench.h"
#include "board/board_model.h"
#include "bounded_log.h"
#include "core/works.h"
#include "protection/errors.h"
#include "protection/protection.h"
#include "sim/board_client.h"
#include "stand_in_services.h"
#include "support/await.h"
#include "support/test_root.h"

namespace {

using testing_support::BoardClient;

class BenchBoard : public testing::Test {
 protected:
  sim::BenchOptions options(std::initializer_list<const char*> args) {
    std::vector<char*> argv{const_cast<char*>("hfamp-bench")};
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    sim::BenchOptions o;
    std::string error;
    EXPECT_TRUE(sim::ParseBenchOptions(static_cast<int>(argv.size()), argv.data(), o, error))
        << error;
    o.root = dir_.root();
    return o;
  }
  bool isLink(const std::string& rel) {
    struct stat st {};
    return lstat(dir_.path(rel).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  testing_support::TempFolder dir_;
};

// The bench runs for hours: every record its simulators keep of what they
// received is bounded alike.
TEST_F(BenchBoard, TheSimulatorsRecordsAreBounded) {
  sim::Bench bench(options({}));
  std::string errors;
  bench.startSimulators(&errors);
  ASSERT_NE(bench.transceiver(), nullptr) << errors;
  EXPECT_EQ(bench.transceiver()->logLimit(), sim::kBenchLogLimit);
  EXPECT_EQ(bench.gpio().logLimit(), sim::kBenchLogLimit);
}

TEST_F(BenchBoard, BoardServesTheDefaultLine) {
  sim::Bench bench(options({}));
  std::string errors;
  bench.startSimulators(&errors);
  EXPECT_EQ(errors, "");
  ASSERT_NE(bench.board(), nullptr);
  ASSERT_TRUE(isLink("/dev/ttyAMA0"));
  BoardClient client(dir_.path("/dev/ttyAMA0"));
  ASSERT_TRUE(client.ok());
  EXPECT_EQ(client.ask("ER0002;").substr(8, 4), "3030");  // region '0', 60 W class '0'
  bench.stopSimulators();
  EXPECT_FALSE(isLink("/dev/ttyAMA0"));
}

TEST_F(BenchBoard, FollowsTheLinePortOfTheSetupAndTheBoardClass) {
  dir_.write("/opt/set/setup.txt", "EnableLinear: 1\nLinPort: /dev/ttyUSB1\r\nTcpPort: 6666\n");
  sim::Bench bench(options({"--board-120w"}));
  bench.startSimulators();
  EXPECT_FALSE(dir_.exists("/dev/ttyAMA0"));
  ASSERT_TRUE(isLink("/dev/ttyUSB1"));
  BoardClient client(dir_.path("/dev/ttyUSB1"));
  ASSERT_TRUE(client.ok());
  EXPECT_EQ(client.ask("ER0002;").substr(8, 4), "3031");  // 120 W class '1'
}

TEST_F(BenchBoard, LeavesTheLineAloneWithoutTheSimulatedBoard) {
  dir_.write("/dev/ttyAMA0", "outside peer");
  sim::Bench bench(options({"--no-sim", "board"}));
  EXPECT_FALSE(bench.simulated("board"));
  bench.startSimulators();
  EXPECT_EQ(bench.board(), nullptr);
  EXPECT_FALSE(isLink("/dev/ttyAMA0"));
}

TEST_F(BenchBoard, NeverOverwritesAnExistingFileAtTheLine) {
  dir_.write("/dev/ttyAMA0", "keep");
  sim::Bench bench(options({}));
  std::string errors;
  bench.startSimulators(&errors);
  EXPECT_NE(errors.find("board: "), std::string::npos);
  EXPECT_EQ(bench.board(), nullptr);
  std::ifstream in(dir_.path("/dev/ttyAMA0"));
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "keep");
}

// The whole controller on the bench: what it measures follows the drive
// the simulated board is given, and an alarm of the board shows up as its
// error code.
TEST_F(BenchBoard, ControllerFollowsTheDriveAndListsTheBoardAlarms) {
  sim::Bench bench(options({"--speed", "20", "--http", "0", "--antenna", "50ohm"}));
  bench.platform().setTraceToStderr(false);
  auto owner = std::make_unique<Works>(sim::StandInServices());
  Works& w = *owner;
  std::thread controller([&] { bench.run(w); });
  auto waitFor = [](const std::function<bool()>& cond) {
    return testing_support::awaitCondition(cond, std::chrono::seconds(60));
  };
  auto near = [](double got, double want) { return std::fabs(got - want) <= 0.03 * want + 0.05; };
  // The board has answered the whole start-up queue ("CPFFFF;" comes last
  // but two). The board's answer comes through the controller, which the
  // bench starts after its simulators: only then is the board read here.
  bool ready = waitFor([&] {
    return !w.board.boardVersion.get().empty() && !errorsInhibited(w.errors) &&
           bench.board() != nullptr;
  });
  sim::BoardModel* board = ready ? &bench.board()->board() : nullptr;

  for (double drive : {1.0, 3.0, 0.5}) {
    if (board == nullptr) break;
    SCOPED_TRACE(drive);
    board->setDrive(drive);
    sim::BoardReading r = board->reading();
    ASSERT_GT(r.forwardWatts, 5 * drive);  // the amplifier is in the line
    EXPECT_TRUE(waitFor([&] {
      return near(w.meas.PwrInput, r.inputWatts) && near(w.meas.PwrFwd, r.forwardWatts);
    })) << w.meas.PwrInput
        << " W in, " << w.meas.PwrFwd << " W out; the board: " << r.inputWatts << ", "
        << r.forwardWatts;
  }

  struct Alarm {
    uint8_t bits;
    int code;
    const char* cause;  // code 15 names the fault
  } alarms[] = {
      {sim::kAlarmCurrent, kErrBoardFault, "I OUT"}, {sim::kAlarmReflected, kErrBoardFault, "REFL"},
      {sim::kAlarmInput, kErrPwrIn, nullptr},        {sim::kAlarmBand, kErrBandStandby, nullptr},
      {sim::kAlarmReset, kErrMicroReset, nullptr},
  };
  for (const Alarm& a : alarms) {
    if (board == nullptr) break;
    SCOPED_TRACE(a.code);
    board->raiseAlarm(a.bits);
    EXPECT_TRUE(waitFor([&] { return ExistError(w, a.code) == 1; }));
    if (a.cause != nullptr) {
      EXPECT_EQ(w.errors.protCause.get(), a.cause);
    }
    // The reset key clears the board and the list.
    GPIO_Errori(w);
    EXPECT_TRUE(waitFor([&] { return ErrorListSnapshot(w).empty(); }));
  }
  w.proc.running = 0;
  controller.join();
  ASSERT_TRUE(ready);
}

}  // namespace
