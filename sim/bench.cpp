#include "bench.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/controller.h"
#include "board/tuner_load_model.h"
#include "core/works.h"
#include "settings/setup_file.h"
#include "settings/setup_record.h"

namespace sim {

bool ParseBenchOptions(int argc, char** argv, BenchOptions& out, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= argc) {
        error = a + " needs a value";
        return false;
      }
      v = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--root") {
      if (!value(out.root)) return false;
    } else if (a == "--speed") {
      if (!value(v)) return false;
      out.speed = std::atof(v.c_str());
      if (!(out.speed > 0)) {
        error = "--speed takes a positive number";
        return false;
      }
    } else if (a == "--board-120w") {
      out.board120w = true;
    } else if (a == "--trace-board") {
      out.traceBoard = true;
    } else if (a == "--http") {
      if (!value(v)) return false;
      char* end = nullptr;
      long port = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || port < 0 || port > 65535) {
        error = "--http takes a port number (0: any free port)";
        return false;
      }
      out.httpPort = static_cast<int>(port);
    } else if (a == "--antenna") {
      if (!value(out.antenna)) return false;
      if (BuiltInAntenna(out.antenna) == nullptr) {
        error = "--antenna takes one of:";
        for (const std::string& n : BuiltInAntennaNames()) error += " " + n;
        return false;
      }
    } else if (a == "--drive") {
      if (!value(v)) return false;
      char* end = nullptr;
      out.driveWatts = std::strtod(v.c_str(), &end);
      if (v.empty() || *end != '\0' || !(out.driveWatts >= 0.0) || out.driveWatts > 100.0) {
        error = "--drive takes watts from 0 to 100";
        return false;
      }
    } else if (a == "--rf") {
      if (!value(v)) return false;
      char* end = nullptr;
      long long hz = std::strtoll(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || hz < 0 || hz > 99999999) {
        error = "--rf takes a frequency in Hz (0: the commanded one)";
        return false;
      }
      out.rfHz = static_cast<uint32_t>(hz);
    } else if (a == "--no-sim") {
      if (!value(v)) return false;
      out.noSim.insert(v);
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

namespace fs = std::filesystem;

Bench::Bench(BenchOptions options) : options_(std::move(options)) {
  // The controller runs in <root>/pictures: every later use of the root must
  // not depend on the folder the bench was started from.
  options_.root = fs::absolute(options_.root).lexically_normal().string();
  PrepareRoot(options_.root);
  platform_ = std::make_unique<BenchPlatform>(options_.root, options_.speed);
  tuner_ = std::make_shared<TunerLoad>();
  AntennaPtr antenna = BuiltInAntenna(options_.antenna);
  if (antenna != nullptr) tuner_->setAntenna(antenna);
  AnswerMyTemp(*platform_, thermometer_);

  // The front panel: the register model runs on the bench clock, and its
  // bit timing waits as the other sleeps do.
  gpio_ = GpioOnBenchClock(*platform_, options_.speed, options_.board120w);
  gpio_->onPowerOff([this] {
    std::function<void()> action;
    {
      std::lock_guard<std::mutex> lock(powerCutMutex_);
      action = powerCut_;
    }
    if (action) {
      action();
      return;
    }
    std::fprintf(stderr,
                 "hfamp-bench: the front-panel controller switched the unit off (command 0x85); "
                 "the controller stops as at a power cut\n");
    std::fflush(nullptr);
    std::_Exit(0);
  });
}

void Bench::setPowerCut(std::function<void()> action) {
  std::lock_guard<std::mutex> lock(powerCutMutex_);
  powerCut_ = std::move(action);
}

Bench::~Bench() {
  stopSimulators();
  screen_.stop();
  plat::installFrameBufferDevice(nullptr);
  plat::installGpioDevice(nullptr);
  plat::install(nullptr);
}

std::string Bench::setupValue(const std::string& key, size_t maxLength,
                              const std::string& def) const {
  std::ifstream in(platform_->path(kSetupPath));
  std::string line;
  const std::string prefix = key + ": ";
  std::string value = def;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.compare(0, prefix.size(), prefix) == 0) value = line.substr(prefix.size(), maxLength);
  }
  return value;
}

void Bench::startSimulators(std::string* errors) {
  auto report = [&](const std::string& text) {
    if (errors != nullptr) *errors += text + "\n";
  };
  if (simulated("board") && board_ == nullptr) {
    std::string port = setupValue("LinPort", sizeof(SetupRecord::LinPort) - 1, "/dev/ttyAMA0");
    std::string where = platform_->path(port);
    auto board =
        std::make_unique<BoardSimulator>(options_.board120w ? BoardClass::k120W : BoardClass::k60W);
    board->setVerbose(options_.traceBoard);
    board->board().setLoad(std::make_shared<TunerLoadModel>(tuner_));
    board->board().setDrive(options_.driveWatts);
    board->board().setMeasuredFrequency(options_.rfHz);
    BenchPlatform* clock = platform_.get();
    board->board().enableHeat(HeatParams{}, [clock] { return clock->monotonicMs(); });
    std::string error;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(where).parent_path(), ec);
    if (!board->start(&error) || !board->linkAt(where, &error)) {
      report("board: " + error);
    } else {
      board_ = std::move(board);
    }
  }
  // The USB keyboard: a FIFO at its by-id path.
  if (simulated("keyboard") && keyboard_ == nullptr) {
    auto keyboard = std::make_unique<BenchKeyboard>();
    std::string error;
    if (keyboard->start(platform_->path(kBenchKeyboardPath), &error))
      keyboard_ = std::move(keyboard);
    else
      report("keyboard: " + error);
  }
}

void Bench::stopSimulators() {
  if (board_ != nullptr) board_->stop();
  board_.reset();
  if (keyboard_ != nullptr) keyboard_->stop();
  keyboard_.reset();
}

void Bench::placeFonts() {
  const std::string root = platform_->root();
  struct Copy {
    const char* from;
    const char* to;
  };
  // PT Sans comes from Debian's ParaType package under its own file names.
  const Copy copies[] = {
      {"/usr/share/fonts/truetype/paratype/PTS55F.ttf", "/opt/fonts/PTS55F_W.ttf"},
      {"/usr/share/fonts/truetype/paratype/PTS75F.ttf", "/opt/fonts/PTS75F_W.ttf"},
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
       "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
       "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
       "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf"},
  };
  for (const Copy& c : copies) {
    fs::path to = root + c.to;
    std::error_code ec;
    if (fs::exists(to, ec)) continue;
    fs::create_directories(to.parent_path(), ec);
    if (!fs::copy_file(c.from, to, ec))
      std::fprintf(stderr, "hfamp-bench: cannot place font %s: %s\n", c.from, ec.message().c_str());
  }
}

void Bench::placePictures() {
  const fs::path from = HFAMP_ARTWORK_DIR;
  const fs::path to = fs::path(platform_->root()) / "pictures";
  std::error_code ec;
  fs::create_directories(to, ec);
  fs::directory_iterator it(from, ec);
  if (ec) {
    std::fprintf(stderr, "hfamp-bench: no artwork in %s\n", from.c_str());
    return;
  }
  for (const fs::directory_entry& e : it) {
    if (e.path().extension() != ".png") continue;
    fs::path target = to / e.path().filename();
    if (fs::exists(target, ec)) continue;  // the user's own pictures stay
    fs::copy_file(e.path(), target, ec);
  }
}

int Bench::run(Works& works) {
  plat::install(platform_.get());
  plat::installFrameBufferDevice(&display_);
  plat::installGpioDevice(gpio_.get());
  placeFonts();
  placePictures();
  int port = screen_.start(options_.httpPort);
  if (port < 0)
    std::fprintf(stderr, "hfamp-bench: cannot serve the screen on port %d\n", options_.httpPort);
  else
    std::fprintf(stderr, "hfamp-bench: screen at http://127.0.0.1:%d/\n", port);
  std::string errors;
  startSimulators(&errors);
  if (!errors.empty()) std::fprintf(stderr, "hfamp-bench: %s", errors.c_str());
  // Pictures are loaded from the controller's working directory.
  const std::string pictures = platform_->root() + "/pictures";
  if (chdir(pictures.c_str()) != 0)
    std::fprintf(stderr, "hfamp-bench: cannot enter %s\n", pictures.c_str());
  int rc = RunController(works);
  stopSimulators();
  return rc;
}

}  // namespace sim
