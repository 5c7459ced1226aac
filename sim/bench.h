// The bench: the controller on simulated hardware.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "bench_framebuffer.h"
#include "bench_keyboard.h"
#include "bench_platform.h"
#include "bench_sound.h"
#include "board/board_simulator.h"
#include "cat_port.h"
#include "controller_thermometer.h"
#include "core/services.h"
#include "desk/desk.h"
#include "device_links.h"
#include "ft817_radio.h"
#include "gpio_model.h"
#include "screen_server.h"
#include "system_services.h"
#include "transceiver.h"
#include "tuner_model.h"
#include "usb_receiver.h"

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
  // The information program's connection text and offered versions, and
  // the update scripts' transcripts (empty: "ALLOK").
  std::string lanText = "No Conn";
  std::string offer;
  std::string getpackTranscript;
  std::string getpack2Transcript;
  // Work mode 2 from the start, the simulated FT-817 on this frequency in Hz
  // (0: the bank's own work mode, the FT-817 on 14.070 MHz).
  uint32_t ft817Hz = 0;
  // The simulated transceiver's frequency in Hz; when set, the bench starts
  // in work mode 1 (the current bank's band file says "!Rix").
  uint32_t rixHz = 0;
  // --help: print the usage and do nothing else.
  bool help = false;
};

// The simulated peers, as --no-sim names them.
const std::vector<std::string>& BenchPeerNames();

// Parses the command line; returns false (with a message) on a bad one.
bool ParseBenchOptions(int argc, char** argv, BenchOptions& out, std::string& error);

// The controller's services, with the errors raised and cleared logged.
Services BenchServices();

class Bench {
 public:
  explicit Bench(BenchOptions options);
  ~Bench();

  // True when the simulated peer `name` runs.
  bool simulated(const std::string& name) const { return options_.noSim.count(name) == 0; }
  BenchPlatform& platform() { return *platform_; }
  BenchFrameBuffer& display() { return display_; }
  ScreenServer& screen() { return screen_; }
  const BenchOptions& options() const { return options_; }

  // Starts the simulated peers at the paths the controller's setup names.
  // A peer that cannot start is reported in `errors` and left out. False
  // when a peer's path holds a file the bench did not make (or another
  // bench runs on the root): the controller must not open it. A path that
  // two simulated peers share goes to the first, and is only reported.
  bool startSimulators(std::string* errors = nullptr);
  // Stops the simulated peers and removes the bench's device links.
  void stopSimulators();
  // Removes the bench's device links at once, for an abrupt end; the
  // simulators go on until the process ends.
  void removeLinks() { links_->removeAll(); }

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
  // The information program and the update scripts.
  SystemServices& services() { return *services_; }
  // The USB serial ports (ttyUSB0 silent, ttyUSB1 the transceiver's CAT
  // port, ttyUSB2 another device), empty when "cat" is not simulated.
  std::vector<std::unique_ptr<CatPortSimulator>>& catPorts() { return catPorts_; }
  // The FT-817 at CatSerialPort, or null when "ft817" is not simulated.
  Ft817Simulator* ft817() { return ft817_.get(); }
  // The transceiver's USB I/Q receiver, or null when "usb" is not simulated
  // (the controller then looks on the real bus).
  UsbReceiver* usbReceiver() { return usbReceiver_.get(); }

  // The sound card 1 (the transceiver's audio and the playback recording).
  BenchSound& sound() { return sound_; }

  // The front panel: the GPIO block with its six buttons and the
  // front-panel controller. Installed for the controller by run().
  BenchGpio& gpio() { return *gpio_; }
  // The USB keyboard, or null when it is not simulated or not started.
  BenchKeyboard* keyboard() { return keyboard_.get(); }
  // What happens when the front-panel controller switches the unit off:
  // by default the bench says so and ends at once, as the controller would
  // at a power cut (no shutdown sequence).
  void setPowerCut(std::function<void()> action);

  // Prepares the root, starts the simulated peers and runs the controller
  // until it stops.
  int run(Works& works);

 private:
  // The memory bank the controller will load.
  int currentBank() const;
  // A setup value as the controller will read it, or `def`.
  std::string setupValue(const std::string& key, size_t maxLength, const std::string& def) const;

  // Puts `peer`'s link at `where` through `link` (its simulator's linkAt)
  // when the path is free for it; false with a message when not placed.
  bool placeLink(const std::string& peer, const std::string& where,
                 const std::function<bool(std::string*)>& link, std::string* error);
  void startCatPorts(const std::function<void(const std::string&)>& report);
  void startFt817(const std::function<void(const std::string&)>& report);
  // --ft817: the current bank's band table names work mode 2.
  void markWorkModeFt817();

  // Puts the fonts and pictures the controller loads under the root,
  // leaving alone what is already there.
  void placeFonts();
  void placePictures();
  // Makes the current bank's band file select work mode 1.
  void selectRixWorkMode();

  BenchOptions options_;
  std::unique_ptr<BenchPlatform> platform_;
  std::unique_ptr<DeviceLinks> links_;
  // A peer's path held a file the bench did not make.
  bool peerRefused_ = false;
  std::unique_ptr<BoardSimulator> board_;
  std::vector<std::unique_ptr<CatPortSimulator>> catPorts_;
  std::unique_ptr<Ft817Simulator> ft817_;
  std::unique_ptr<TransceiverSimulator> transceiver_;
  std::shared_ptr<TunerLoad> tuner_;
  std::shared_ptr<ControllerThermometer> thermometer_ = std::make_shared<ControllerThermometer>();
  std::shared_ptr<SystemServices> services_ = std::make_shared<SystemServices>();
  BenchFrameBuffer display_;
  ScreenServer screen_{display_};
  std::unique_ptr<BenchGpio> gpio_;
  std::unique_ptr<BenchKeyboard> keyboard_;
  std::unique_ptr<UsbReceiver> usbReceiver_;
  BenchSound sound_;
  // The desk's API on the screen page, while the controller runs.
  std::unique_ptr<Desk> desk_;
  std::mutex powerCutMutex_;
  std::function<void()> powerCut_;
};

}  // namespace sim
