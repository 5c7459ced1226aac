/*
 * Runs the bench around the controller: it reads the command-line options, prepares a root folder
 * and a bench platform, and starts the peer simulators named in BenchPeerNames on device paths
 * inside that root. It then serves a local web page of screen and controls and runs the controller
 * until it returns. Bench::run drives this: it installs the platform and display hooks, places
 * fonts, pictures and system files, starts the peers and the page, and tears them down after
 * RunController. Ports come from the setup file through setupValue, and placeLink notes each
 * refusal in peerRefused_, which keeps the controller from starting.
 */
#include "bench.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/controller.h"
#include "app/wiring.h"
#include "board/tuner_load_model.h"
#include "bounded_log.h"
#include "core/defaults.h"
#include "core/works.h"
#include "links/remote_probe.h"
#include "platform/platform.h"
#include "platform/usb_bus.h"
#include "protection/errors.h"
#include "settings/setup_file.h"
#include "settings/setup_record.h"
#include "station/band_table.h"
#include "system/update.h"

namespace sim {

// The names --no-sim accepts; the static list is built once and shared.
const std::vector<std::string>& BenchPeerNames() {
  static const std::vector<std::string> names = {"board", "transceiver", "keyboard",
                                                 "cat",   "ft817",       "usb"};
  return names;
}

// argv is read once from left to right, and a repeated option overwrites its earlier value, except
// --no-sim, which adds to a set. The first bad option sets error and returns false, leaving out
// partly filled.
bool ParseBenchOptions(int argc, char** argv, BenchOptions& out, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // The next argument becomes the option's value and i moves past it; at the end of argv this
    // fails with a message naming the option.
    auto value = [&](std::string& v) {
      if (i + 1 >= argc) {
        error = a + " needs a value";
        return false;
      }
      v = argv[++i];
      return true;
    };
    std::string v;
    // A frequency in Hz from `lowest` to 99999999.
    auto hertz = [&](long long lowest, uint32_t& hz, const char* message) {
      if (!value(v)) return false;
      char* end = nullptr;
      // The whole text must be decimal digits: "7000 " or "14e6" leave end short of the string's
      // end and are refused. --rf accepts 0, while --rix starts at 1.
      long long n = std::strtoll(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || n < lowest || n > 99999999) {
        error = message;
        return false;
      }
      hz = static_cast<uint32_t>(n);
      return true;
    };
    if (a == "--root") {
      if (!value(out.root)) return false;
    } else if (a == "--speed") {
      if (!value(v)) return false;
      // atof gives 0 for text that is not a number, and the check below refuses it; the negated
      // comparison also refuses NaN.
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
      // Port 0 passes the check.
      long port = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || port < 0 || port > 65535) {
        error = "--http takes a port number (0: any free port)";
        return false;
      }
      out.httpPort = static_cast<int>(port);
    } else if (a == "--antenna") {
      if (!value(out.antenna)) return false;
      // Only a name BuiltInAntenna knows is kept; the error lists every accepted name.
      if (BuiltInAntenna(out.antenna) == nullptr) {
        error = "--antenna takes one of:";
        for (const std::string& n : BuiltInAntennaNames()) error += " " + n;
        return false;
      }
    } else if (a == "--drive") {
      if (!value(v)) return false;
      char* end = nullptr;
      out.driveWatts = std::strtod(v.c_str(), &end);
      // The negated comparison refuses NaN as well as negative watts.
      if (v.empty() || *end != '\0' || !(out.driveWatts >= 0.0) || out.driveWatts > 100.0) {
        error = "--drive takes watts from 0 to 100";
        return false;
      }
    } else if (a == "--rf") {
      if (!hertz(0, out.rfHz, "--rf takes a frequency in Hz (0: the commanded one)")) return false;
    } else if (a == "--rix") {
      if (!hertz(1, out.rixHz, "--rix takes the transceiver's frequency in Hz")) return false;
    } else if (a == "--lan") {
      if (!value(out.lanText)) return false;
      // An empty text is refused as well as one with a line break.
      if (out.lanText.empty() || out.lanText.find('\n') != std::string::npos) {
        error = "--lan takes a one-line connection text";
        return false;
      }
    } else if (a == "--offer") {
      if (!value(out.offer)) return false;
      if (out.offer.find('\n') != std::string::npos) {
        error = "--offer takes one line, \"MM.mmm BBB.bbb\"";
        return false;
      }
    } else if (a == "--getpack" || a == "--getpack2") {
      if (!value(v)) return false;
      // The file is read whole as bytes; an empty file leaves the transcript empty, which the
      // constructor treats as not given.
      std::ifstream in(v, std::ios::binary);
      if (!in) {
        error = a + ": cannot read " + v;
        return false;
      }
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      (a == "--getpack" ? out.getpackTranscript : out.getpack2Transcript) = text;
    } else if (a == "--ft817") {
      if (!value(v)) return false;
      char* end = nullptr;
      long long hz = std::strtoll(v.c_str(), &end, 10);
      // Accepted range: 100000 to 999999990 Hz.
      if (v.empty() || *end != '\0' || hz < 100000 || hz > 999999990) {
        error = "--ft817 takes a frequency in Hz (100000 to 999999990)";
        return false;
      }
      out.ft817Hz = static_cast<uint32_t>(hz);
    } else if (a == "--no-sim") {
      if (!value(v)) return false;
      const auto& names = BenchPeerNames();
      if (std::find(names.begin(), names.end(), v) == names.end()) {
        error = "--no-sim takes one of:";
        for (const std::string& n : names) error += " " + n;
        return false;
      }
      // A set, so naming a peer twice has no further effect.
      out.noSim.insert(v);
    } else if (a == "--help" || a == "-h") {
      out.help = true;
    } else {
      // Any other argument, a bare value included, is refused.
      error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

namespace fs = std::filesystem;

namespace {

void LogErrorChange(Works& w, int code, bool raised) {
  logInfo("error %d %s: %s", code, raised ? "raised" : "cleared", ErrorText(w, code).c_str());
}

}  // namespace

// The controller's services, except that raised and cleared errors are logged with their code and
// text.
Services BenchServices() {
  Services services = ControllerServices();
  services.errorChanged = LogErrorChange;
  return services;
}

Bench::Bench(BenchOptions options) : options_(std::move(options)) {
  // The controller runs in <root>/pictures: every later use of the root must
  // not depend on the folder the bench was started from.
  options_.root = fs::absolute(options_.root).lexically_normal().string();
  // The root is made absolute first because the platform and the device links keep it.
  PrepareRoot(options_.root);
  platform_ = std::make_unique<BenchPlatform>(options_.root, options_.speed);
  links_ = std::make_unique<DeviceLinks>(platform_->root());
  tuner_ = std::make_shared<TunerLoad>();
  AntennaPtr antenna = BuiltInAntenna(options_.antenna);
  // Only a known antenna name replaces the tuner's antenna.
  if (antenna != nullptr) tuner_->setAntenna(antenna);
  AnswerMyTemp(*platform_, thermometer_);
  // The update scheme's programs.
  services_->setConnection(options_.lanText);
  services_->setOffer(options_.offer);
  // An empty transcript is not installed.
  if (!options_.getpackTranscript.empty())
    services_->setTranscript(kGetpackScript, options_.getpackTranscript);
  if (!options_.getpack2Transcript.empty())
    services_->setTranscript(kGetpack2Script, options_.getpack2Transcript);
  AnswerSystemServices(*platform_, services_);

  // The front panel: the register model runs on the bench clock, and its
  // bit timing waits as the other sleeps do.
  gpio_ = GpioOnBenchClock(*platform_, options_.speed, options_.board120w);
  gpio_->setLogLimit(kBenchLogLimit);
  // The action is copied under the lock and called after the lock is released, so an action can
  // call setPowerCut itself without deadlocking.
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
    // With no action set, the device links are removed and stdio flushed, and _Exit ends the
    // process without running destructors or atexit handlers.
    links_->removeAll();
    std::fflush(nullptr);
    std::_Exit(0);
  });
}

// A later call replaces the action; an empty function brings back the default exit.
void Bench::setPowerCut(std::function<void()> action) {
  std::lock_guard<std::mutex> lock(powerCutMutex_);
  powerCut_ = std::move(action);
}

// The page and the desk go first, as they act on the bench, then the peers; the global device
// hooks are cleared last so none points at a member about to be destroyed.
Bench::~Bench() {
  screen_.stop();
  desk_.reset();
  stopSimulators();
  plat::installFrameBufferDevice(nullptr);
  plat::installGpioDevice(nullptr);
  plat::installUsbBus(nullptr);
  plat::install(nullptr);
}

std::string Bench::setupValue(const std::string& key, size_t maxLength,
                              const std::string& def) const {
  // Only a regular file, as the controller reads it: a FIFO or a device in
  // the file's place must not hold the bench either. (The simulators start
  // before the platform is installed, so the controller's reader is not
  // used.)
  const std::string real = platform_->path(kSetupPath);
  struct stat st {};
  if (stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return def;
  std::ifstream in(real);
  std::string line;
  const std::string prefix = key + ": ";
  std::string value = def;
  // The last matching line wins, and the value keeps at most maxLength characters, which callers
  // give as their record field's size minus one. Example: "LinPort: /dev/ttyS0\r" gives
  // "/dev/ttyS0".
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.compare(0, prefix.size(), prefix) == 0) value = line.substr(prefix.size(), maxLength);
  }
  return value;
}

bool Bench::placeLink(const std::string& peer, const std::string& where,
                      const std::function<bool(std::string*)>& link, std::string* error) {
  // A path already held by a peer only fails this call; a foreign file there or a failing link
  // also marks peerRefused_. After a good link the target it points to is recorded with its peer.
  switch (links_->prepare(where, peer, error)) {
    case DeviceLinks::Free::kHeldByPeer:
      return false;
    case DeviceLinks::Free::kForeign:
      peerRefused_ = true;
      return false;
    case DeviceLinks::Free::kYes:
      break;
  }
  if (!link(error)) {
    peerRefused_ = true;
    return false;
  }
  std::error_code ec;
  links_->placed(where, fs::read_symlink(where, ec).string(), peer);
  return true;
}

// Each peer is started only if simulated and not yet running, so a second call starts just the
// missing ones. Only refusals make the result false: a peer that fails to start is reported and
// the rest go on.
bool Bench::startSimulators(std::string* errors) {
  auto report = [&](const std::string& text) {
    if (errors != nullptr) *errors += text + "\n";
  };
  peerRefused_ = false;
  std::string claimError;
  if (!links_->claim(&claimError)) {
    report(claimError);
    return false;
  }
  if (simulated("board") && board_ == nullptr) {
    // The simulator speaks on the port the setup file names, so the controller finds it where it
    // looks.
    std::string port = setupValue("LinPort", sizeof(SetupRecord::LinPort) - 1, "/dev/ttyAMA0");
    std::string where = platform_->path(port);
    auto board =
        std::make_unique<BoardSimulator>(options_.board120w ? BoardClass::k120W : BoardClass::k60W);
    board->setVerbose(options_.traceBoard);
    // Nothing reads the bench's log of the line but the desk's transcript.
    board->setLogLimit(kBenchLogLimit);
    board->board().setLoad(std::make_shared<TunerLoadModel>(tuner_));
    board->board().setDrive(options_.driveWatts);
    board->board().setMeasuredFrequency(options_.rfHz);
    BenchPlatform* clock = platform_.get();
    board->board().enableHeat(HeatParams{}, [clock] { return clock->monotonicMs(); });
    std::string error;
    std::error_code ec;
    // The port's folder is created inside the root before the link is placed there.
    std::filesystem::create_directories(std::filesystem::path(where).parent_path(), ec);
    // The link is tried only after the board has started.
    if (!board->start(&error) ||
        !placeLink(
            "board", where, [&](std::string* e) { return board->linkAt(where, e); }, &error)) {
      report("board: " + error);
    } else {
      board_ = std::move(board);
    }
  }
  if (simulated("transceiver") && transceiver_ == nullptr) {
    std::string port = setupValue("SerPort", sizeof(SetupRecord::SerPort) - 1, kDefaultSerPort);
    std::string where = platform_->path(port);
    auto trx = std::make_unique<TransceiverSimulator>(options_.speed);
    trx->setLogLimit(kBenchLogLimit);
    if (options_.rixHz != 0) trx->setFrequency(options_.rixHz);
    std::string error;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(where).parent_path(), ec);
    if (!trx->start(&error) ||
        !placeLink(
            "transceiver", where, [&](std::string* e) { return trx->linkAt(where, e); }, &error)) {
      report("transceiver: " + error);
    } else {
      // The transceiver's carrier is the board's drive, unless the bench
      // was given a fixed one.
      if (board_ != nullptr && options_.driveWatts == 0.0) {
        BoardSimulator* board = board_.get();
        trx->onDrive([board](double watts) { board->board().setDrive(watts); });
      }
      transceiver_ = std::move(trx);
    }
  }
  // The USB keyboard: a FIFO at its by-id path.
  if (simulated("keyboard") && keyboard_ == nullptr) {
    auto keyboard = std::make_unique<BenchKeyboard>();
    std::string error;
    // A keyboard that fails to start counts as a refusal, unlike the other peers.
    if (keyboard->start(platform_->path(kBenchKeyboardPath), &error)) {
      keyboard_ = std::move(keyboard);
    } else {
      report("keyboard: " + error);
      peerRefused_ = true;
    }
  }
  startCatPorts(report);
  startFt817(report);
  return !peerRefused_;
}

void Bench::startCatPorts(const std::function<void(const std::string&)>& report) {
  // Ports already placed are kept.
  if (!simulated("cat") || !catPorts_.empty()) return;
  // The transceiver on USB: its identifiers, its audio codec in the USB
  // listing and its CAT port among the USB serial ports, which the controller
  // searches from the highest-numbered down.
  const CatPortKind kinds[] = {CatPortKind::kSilent, CatPortKind::kTransceiver,
                               CatPortKind::kOtherDevice};
  // Ports ttyUSB0 to ttyUSB2 in the order of kinds, so the highest one is the other device and
  // ttyUSB1 is the transceiver.
  for (size_t i = 0; i < std::size(kinds); ++i) {
    auto port = std::make_unique<CatPortSimulator>(kinds[i]);
    std::string where = platform_->path("/dev/ttyUSB" + std::to_string(i));
    std::string error;
    if (!port->start(&error) ||
        !placeLink(
            "cat", where, [&](std::string* e) { return port->linkAt(where, e); }, &error))
      report("cat: " + error);
    else
      catPorts_.push_back(std::move(port));
  }
  platform_->setUsbDevices({{kRixUsbVendor, kRixUsbProduct}});
  // Canned answers for the two shell commands: a count of one, then one listing line for the
  // device.
  platform_->answer("lsusb|grep 0d8c:01af |wc -l", [](const std::string&) {
    return plat::ShellResult{0, "1\n"};
  });
  platform_->answer("lsusb | grep 0d8c", [](const std::string&) {
    return plat::ShellResult{0, "Bus 001 Device 004: ID 0d8c:01af C-Media Electronics, Inc.\n"};
  });
}

void Bench::startFt817(const std::function<void(const std::string&)>& report) {
  if (!simulated("ft817") || ft817_ != nullptr) return;
  std::string port =
      setupValue("CatSerialPort", sizeof(SetupRecord::CatSerialPort) - 1, kDefaultCatSerialPort);
  auto radio =
      std::make_unique<Ft817Simulator>(options_.ft817Hz != 0 ? options_.ft817Hz : 14070000);
  std::string error;
  const std::string where = platform_->path(port);
  if (!radio->start(&error) ||
      !placeLink(
          "ft817", where, [&](std::string* e) { return radio->linkAt(where, e); }, &error))
    report("ft817: " + error);
  else
    ft817_ = std::move(radio);
}

// The current bank's band file is rewritten with type kIfFt817 unless it already has it;
// LoadBandTable is given an empty BandTable to fall back on.
void Bench::markWorkModeFt817() {
  int bank = currentBank();
  BandTable table = LoadBandTable(bank, BandTable{}, nullptr);
  if (table.type == kIfFt817) return;
  table.type = kIfFt817;
  std::ofstream out(platform_->path(AntennaFileName(bank)), std::ios::trunc);
  out << FormatBandFile(table);
  if (!out) std::fprintf(stderr, "hfamp-bench: cannot mark bank %d for work mode 2\n", bank);
}

// The transceiver stops before the board because its drive callback holds a plain pointer to the
// board.
void Bench::stopSimulators() {
  if (transceiver_ != nullptr) transceiver_->stop();
  transceiver_.reset();
  if (board_ != nullptr) board_->stop();
  board_.reset();
  if (keyboard_ != nullptr) keyboard_->stop();
  keyboard_.reset();
  catPorts_.clear();
  ft817_.reset();
  links_->removeAll();
}

// atoi gives 0 for a value that is not a number.
int Bench::currentBank() const {
  // A fresh setup file starts on bank 0.
  return std::atoi(setupValue("NumBanco", sizeof(SetupRecord::NumBanco) - 1, "0").c_str());
}

// The band file is rewritten with every line that starts with '!' dropped and "!Rix" put first.
// Example: lines "!X", "a", "b" become "!Rix", "a", "b".
void Bench::selectRixWorkMode() {
  int bank = currentBank();
  const std::string file = platform_->path(AntennaFileName(bank));
  std::ifstream in(file);
  if (!in) return;  // without a band file the interface type is 1
  std::string text, line;
  while (std::getline(in, line))
    if (line.compare(0, 1, "!") != 0) text += line + "\n";
  in.close();
  // A temporary stream, so the file is truncated, written and closed within this statement.
  std::ofstream(file, std::ios::trunc) << "!Rix\n" << text;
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
  // Fonts already in the root are left alone; a failed copy is only logged.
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
  // Only .png files are copied; a missing artwork folder is logged and skipped.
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

// Returns 1 if a peer refused or the page cannot listen, otherwise the controller's own result.
int Bench::run(Works& works) {
  plat::install(platform_.get());
  plat::installFrameBufferDevice(&display_);
  plat::installGpioDevice(gpio_.get());
  if (simulated("usb")) {
    usbReceiver_ = std::make_unique<UsbReceiver>();
    // The transceiver's own carrier reaches its receiver while it transmits.
    usbReceiver_->setTransmitting([this] {
      TransceiverSimulator* trx = transceiver();
      return trx != nullptr && trx->state().transmit;
    });
    plat::installUsbBus(usbReceiver_.get());
  }
  placeFonts();
  placePictures();
  PlaceSystemFiles(platform_->root());
  // The band files are changed before any peer or the controller starts.
  if (options_.ft817Hz != 0) markWorkModeFt817();
  if (options_.rixHz != 0) selectRixWorkMode();
  std::string errors;
  // A sound card that fails to start is logged and the bench goes on.
  if (!sound_.start(platform_->root(), &errors))
    std::fprintf(stderr, "hfamp-bench: sound card: %s\n", errors.c_str());
  errors.clear();
  bool placed = startSimulators(&errors);
  // Each line names its peer.
  std::istringstream lines(errors);
  for (std::string line; std::getline(lines, line);)
    std::fprintf(stderr, "hfamp-bench: %s\n", line.c_str());
  if (!placed) {
    std::fprintf(stderr, "hfamp-bench: the controller is not started\n");
    stopSimulators();
    return 1;
  }
  // The page and its controls come up once the peers they drive are there.
  desk_ = std::make_unique<Desk>(*this, works);
  screen_.setRoutes([desk = desk_.get()](httplib::Server& server) { desk->install(server); });
  // A negative port means the page could not listen; the desk is dropped before the peers are
  // stopped.
  int port = screen_.start(options_.httpPort);
  if (port < 0) {
    std::fprintf(stderr,
                 "hfamp-bench: cannot listen on 127.0.0.1:%d (is another bench using it?); "
                 "choose another port with --http PORT, or --http 0 for any free one\n",
                 options_.httpPort);
    desk_.reset();
    stopSimulators();
    return 1;
  }
  platform_->markStart("hfamp-bench starts, process " + std::to_string(getpid()));
  // Raised and cleared errors go to the system log by code and text.
  std::fprintf(stderr, "hfamp-bench: screen and controls: http://127.0.0.1:%d/ - Ctrl-C stops\n",
               port);
  // Pictures are loaded from the controller's working directory.
  const std::string pictures = platform_->root() + "/pictures";
  // A failed chdir is logged and the controller still runs.
  if (chdir(pictures.c_str()) != 0)
    std::fprintf(stderr, "hfamp-bench: cannot enter %s\n", pictures.c_str());
  // RunController blocks until the controller ends; the teardown then follows the destructor's
  // order.
  int rc = RunController(works);
  screen_.stop();
  desk_.reset();
  stopSimulators();
  return rc;
}

}  // namespace sim
