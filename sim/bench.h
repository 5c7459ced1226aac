// The bench: the controller on simulated hardware.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "bench_framebuffer.h"
#include "bench_platform.h"
#include "board/board_simulator.h"
#include "controller_thermometer.h"
#include "screen_server.h"
#include "transceiver.h"
#include "tuner_model.h"

struct Works;

namespace sim {

struct BenchOptions {
  std::string root = "bench-root";
  double speed = 1.0;
  // Peers left to an outside program: their device paths are not touched.
  std::set<std::string> noSim;
  // The simulated amplifier board is the 120 W model (else 60 W).
  bool board120w = false;
  // Trace every frame of the amplifier line to standard error.
  bool traceBoard = false;
  // Port of the screen page on 127.0.0.1; 0 takes any free port.
  int httpPort = 8480;
  // The antenna behind the simulated tuner (BuiltInAntenna names), the
  // drive from the transceiver in watts (0: not keyed) and the frequency the
  // board measures in Hz (0: the one the controller commands).
  std::string antenna = "wire";
  double driveWatts = 0.0;
  uint32_t rfHz = 0;
  // The simulated transceiver's frequency in Hz; when set, the bench starts
  // in work mode 1 (the current bank's band file says "!Rix").
  uint32_t rixHz = 0;
};

// Parses the command line; returns false (with a message) on a bad one.
bool ParseBenchOptions(int argc, char** argv, BenchOptions& out, std::string& error);

class Bench {
 public:
  explicit Bench(BenchOptions options);
  ~Bench();

  // True when the simulated peer `name` runs.
  bool simulated(const std::string& name) const { return options_.noSim.count(name) == 0; }
  BenchPlatform& platform() { return *platform_; }
  BenchFrameBuffer& display() { return display_; }
  const BenchOptions& options() const { return options_; }

  // Starts the simulated peers at the paths the controller's setup names.
  // A peer that cannot start is reported in `errors` and left out.
  void startSimulators(std::string* errors = nullptr);
  void stopSimulators();

  // The amplifier board, or null when it is not simulated or not started.
  // Its heat sinks warm up with the bench clock.
  BoardSimulator* board() { return board_.get(); }
  // The transceiver on the data link, or null when it is not simulated or
  // not started. While the bench's drive is 0 its carrier feeds the board.
  TransceiverSimulator* transceiver() { return transceiver_.get(); }
  // The tuner and antenna behind the simulated board.
  TunerLoad& tuner() { return *tuner_; }
  // The controller's own temperatures that "my_temp" reports.
  ControllerThermometer& thermometer() { return *thermometer_; }

  // Prepares the root, starts the simulated peers and runs the controller
  // until it stops.
  int run(Works& works);

 private:
  // A setup value as the controller will read it, or `def`.
  std::string setupValue(const std::string& key, size_t maxLength, const std::string& def) const;

  // Puts the fonts and pictures the controller loads under the root,
  // leaving alone what is already there.
  void placeFonts();
  void placePictures();
  // Makes the current bank's band file select work mode 1.
  void selectRixWorkMode();

  BenchOptions options_;
  std::unique_ptr<BenchPlatform> platform_;
  std::unique_ptr<BoardSimulator> board_;
  std::unique_ptr<TransceiverSimulator> transceiver_;
  std::shared_ptr<TunerLoad> tuner_;
  std::shared_ptr<ControllerThermometer> thermometer_ = std::make_shared<ControllerThermometer>();
  BenchFrameBuffer display_;
  ScreenServer screen_{display_};
};

}  // namespace sim
