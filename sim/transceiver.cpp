/*
 * Simulates the transceiver's side of its line. start() opens the line and a worker thread runs
 * run(), which reads ';'-terminated commands and, while streaming, writes parameter and spectrum
 * messages at their set rates scaled by speed. State, rates, queued faults, the command log and
 * the drive callback are guarded by m_; the thread copies what it needs under the lock and writes
 * outside it. stop(), also run by the destructor, wakes and joins the thread before closing the
 * line.
 */
#include "transceiver.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bounded_log.h"

namespace sim {

namespace {

constexpr double kHzPerBin = 187.5;
constexpr int kSpectrumLength = 1024;
// Bin of the tuned frequency: the middle of the bins 85..938 shown.
constexpr int kCentreBin = 512;
// Bin byte of the noise floor (byte - 192 is the level in dB).
constexpr int kNoiseFloor = 67;

char nibbleByte(uint32_t n) { return static_cast<char>(0x30 + (n & 0x0F)); }

// `count` nibbles of `value`, most significant first, as 0x30 + nibble.
std::string nibbleBytes(uint32_t value, int count) {
  std::string out;
  for (int i = count - 1; i >= 0; --i) out += nibbleByte(value >> (4 * i));
  return out;
}

std::string message(uint8_t type, char subtype, const std::string& payload) {
  std::string out(1, static_cast<char>(type));
  out += subtype;
  out += TransceiverSimulator::lengthBytes(static_cast<int>(payload.size()));
  return out + payload;
}

uint32_t mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  return x ^ (x >> 16);
}

}  // namespace

std::string TransceiverSimulator::lengthBytes(int length) {
  std::string out;
  // Unlike nibbleBytes, the least significant nibble comes first: 1024 (0x400) gives the nibbles
  // 0, 0, 4, 0, written as "0040".
  for (int i = 0; i < 4; ++i) out += nibbleByte(static_cast<uint32_t>(length) >> (4 * i));
  return out;
}

std::string TransceiverSimulator::parameterPayload(const TransceiverState& s, bool vfoB) {
  // Memory mode reports the memory channel whichever VFO is asked for, but the mode byte still
  // comes from the asked VFO.
  uint32_t freq = s.memoryMode ? s.memory : vfoB ? s.vfoB : s.vfoA;
  uint8_t mode = vfoB ? s.modeB : s.modeA;
  std::string p;
  p += static_cast<char>(0x40 | (s.vfoBActive ? 0x20 : 0) | (vfoB ? 0x10 : 0) |
                         (s.memoryMode ? 0x01 : 0));
  p += nibbleBytes(freq, 8);
  p += static_cast<char>(0x80 | (s.transmit ? 0x40 : 0) | (mode & 0x0F));
  p += static_cast<char>(0x40 | (s.audioOn ? 0x01 : 0));  // main volume, switches off
  p += static_cast<char>(0x40 | ((s.antenna & 1) << 5) | (s.squelch & 0x0F));
  p += static_cast<char>(0x80 | (2 << 3) | 1);  // filter 3, width 1
  p += static_cast<char>(0x40 | 2);
  p += static_cast<char>(0x30 | (s.noiseReduction & 0x0F));
  p += static_cast<char>(0x30 | (s.noiseBlanker & 0x0F));
  p += static_cast<char>(0x60 | 4);
  p += static_cast<char>(0x60 | 7);
  p += static_cast<char>(0x30 | 3);
  p += static_cast<char>(0x60 | 5);
  p += static_cast<char>(0x40 | 0x01);  // attenuator, LP and AN off
  p += static_cast<char>(211 + 10);
  p += static_cast<char>(s.volume & 0x7F);
  p += nibbleBytes(static_cast<uint32_t>(s.modeOffsetHz), 3);
  // Cut to 20 bits as five nibbles, so a negative offset is sent in two's complement: -1 becomes
  // 0xFFFFF.
  p += nibbleBytes(static_cast<uint32_t>(s.spectrumOffsetHz) & 0xFFFFF, 5);
  return p;
}

std::string TransceiverSimulator::parameterMessage(const TransceiverState& s, bool vfoB) {
  return message(1, '1', parameterPayload(s, vfoB));
}

std::string TransceiverSimulator::spectrumPayload(const TransceiverState& s, uint32_t noiseSeed) {
  std::string p(kSpectrumLength, '\0');
  const double f = s.frequency();
  for (int bin = 0; bin < kSpectrumLength; ++bin) {
    // The noise floor plus a hashed step of -3..3, so each bin lies in 64..70 and the pattern
    // changes with noiseSeed.
    int level = kNoiseFloor + static_cast<int>(mix(noiseSeed * 1031u + bin) % 7) - 3;
    // Stations on a fixed grid of the band, so they move with the tuning.
    double here = f + (bin - kCentreBin) * kHzPerBin;
    // Bins are 187.5 Hz apart around f, so bin 0 is 96 kHz below it. Each bin is matched to the
    // nearest 12.5 kHz slot and measured from the point 3100 Hz above that slot.
    long slot = std::lround(here / 12500.0);
    double away = std::fabs(here - slot * 12500.0 - 3100.0);
    uint32_t h = mix(static_cast<uint32_t>(slot));
    // Slots whose hash is divisible by 3 carry a station. It lifts the bins within 375 Hz of that
    // point to 20..59 above the floor.
    if (h % 3 == 0 && away < kHzPerBin * 2) level = std::max(level, kNoiseFloor + 20 + int(h % 40));
    // While transmitting, bins 511..513 are forced to 180.
    if (s.transmit && std::abs(bin - kCentreBin) < 2) level = 180;
    p[static_cast<size_t>(bin)] = static_cast<char>(std::clamp(level, 15, 255));
  }
  return p;
}

std::string TransceiverSimulator::spectrumMessage(const TransceiverState& s, uint32_t noiseSeed) {
  return message(0, '0', spectrumPayload(s, noiseSeed));
}

// A non-positive speed falls back to 1.0; run() multiplies both message rates by it.
TransceiverSimulator::TransceiverSimulator(double speed) : speed_(speed > 0 ? speed : 1.0) {}

TransceiverSimulator::~TransceiverSimulator() { stop(); }

bool TransceiverSimulator::start(std::string* error) {
  if (thread_.joinable()) return true;
  if (!line_.open("transceiver", error)) return false;
  stopping_ = false;
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "sim-transceiver");
    run();
  });
  return true;
}

void TransceiverSimulator::stop() {
  // stopping_ is set before the wake so the thread sees it once poll returns. The line is closed
  // only after the join.
  stopping_ = true;
  line_.wake();
  if (thread_.joinable()) thread_.join();
  line_.close();
}

bool TransceiverSimulator::linkAt(const std::string& path, std::string* error) {
  return line_.linkAt(path, error);
}

void TransceiverSimulator::setRates(double parametersPerSecond, double spectraPerSecond) {
  std::lock_guard<std::mutex> lock(m_);
  paramsPerSecond_ = parametersPerSecond;
  spectraPerSecond_ = spectraPerSecond;
}

void TransceiverSimulator::setStreaming(bool on) { streaming_ = on; }

TransceiverState TransceiverSimulator::state() const {
  std::lock_guard<std::mutex> lock(m_);
  return state_;
}

// Sets the memory channel in memory mode, otherwise the active VFO. setMode, by contrast, always
// sets the active VFO's mode.
void TransceiverSimulator::setFrequency(uint32_t hz) {
  std::lock_guard<std::mutex> lock(m_);
  (state_.memoryMode ? state_.memory : state_.vfoBActive ? state_.vfoB : state_.vfoA) = hz;
}

void TransceiverSimulator::setVfoB(bool on) {
  std::lock_guard<std::mutex> lock(m_);
  state_.vfoBActive = on;
}

void TransceiverSimulator::setMemoryMode(bool on) {
  std::lock_guard<std::mutex> lock(m_);
  state_.memoryMode = on;
}

void TransceiverSimulator::setMode(uint8_t mode) {
  std::lock_guard<std::mutex> lock(m_);
  (state_.vfoBActive ? state_.modeB : state_.modeA) = mode;
}

void TransceiverSimulator::setTransmit(bool on) {
  {
    std::lock_guard<std::mutex> lock(m_);
    state_.transmit = on;
    if (!on) state_.tuneCarrier = false;
  }
  // Called after the lock is released, because reportDrive takes m_ itself.
  reportDrive();
}

void TransceiverSimulator::setDrivePower(int milliwatts) {
  {
    std::lock_guard<std::mutex> lock(m_);
    state_.driveMw = milliwatts;
  }
  reportDrive();
}

void TransceiverSimulator::setAntenna(uint8_t antenna) {
  std::lock_guard<std::mutex> lock(m_);
  state_.antenna = antenna & 1;
}

void TransceiverSimulator::injectFault(TransceiverFault fault) {
  std::lock_guard<std::mutex> lock(m_);
  // Queued faults are written by run() at the next moment a message is due while streaming, ahead
  // of that turn's regular messages.
  faults_.push_back(fault);
}

void TransceiverSimulator::sendRaw(const std::string& bytes) { writeAll(bytes); }

void TransceiverSimulator::onDrive(std::function<void(double)> callback) {
  {
    std::lock_guard<std::mutex> lock(m_);
    drive_ = std::move(callback);
  }
  reportDrive();
}

void TransceiverSimulator::reportDrive() {
  std::function<void(double)> drive;
  double watts = 0;
  {
    std::lock_guard<std::mutex> lock(m_);
    drive = drive_;
    // The callback is copied under the lock and called outside it. It gets 0 W when not
    // transmitting, otherwise driveMw / 1000; for example, 5000 mW gives 5.0 W.
    watts = state_.transmit ? state_.driveMw / 1000.0 : 0.0;
  }
  if (drive) drive(watts);
}

std::vector<std::string> TransceiverSimulator::commands() const {
  std::lock_guard<std::mutex> lock(m_);
  return commands_;
}

void TransceiverSimulator::setLogLimit(size_t commands) {
  std::lock_guard<std::mutex> lock(m_);
  logLimit_ = commands;
}

size_t TransceiverSimulator::logLimit() const {
  std::lock_guard<std::mutex> lock(m_);
  return logLimit_;
}

bool TransceiverSimulator::waitForCommands(
    const std::function<bool(const std::vector<std::string>&)>& done,
    std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_);
  // done runs with m_ held, on each notify from obey and on spurious wakeups. The call returns
  // false when the timeout passes with done still false.
  return changed_.wait_for(lock, timeout, [&] { return done(commands_); });
}

void TransceiverSimulator::obey(const std::string& command) {
  {
    std::lock_guard<std::mutex> lock(m_);
    commands_.push_back(command);
    TrimLog(commands_, logLimit_);
    // "RX;" must match whole; the other commands are matched on their first two letters. "TQ"
    // needs exactly seven characters: "TQ0500;" sets 500 mW, since atoi stops at the ';'.
    if (command == "RX;") {
      state_.transmit = false;
      state_.tuneCarrier = false;
    } else if (command.compare(0, 2, "TU") == 0) {
      state_.tuneCarrier = true;
    } else if (command.compare(0, 2, "TX") == 0) {
      state_.transmit = true;
    } else if (command.compare(0, 2, "TQ") == 0 && command.size() == 7) {
      state_.driveMw = std::atoi(command.c_str() + 2);
    }
  }
  changed_.notify_all();
  reportDrive();
}

void TransceiverSimulator::writeAll(const std::string& bytes) { line_.writeAll(bytes, stopping_); }

void TransceiverSimulator::run() {
  using Clock = std::chrono::steady_clock;
  Clock::time_point nextParams = Clock::now();
  Clock::time_point nextSpectrum = Clock::now();
  std::string received;
  uint32_t seed = 1;
  uint64_t parameterMessages = 0;
  while (!stopping_) {
    double pps, sps;
    {
      std::lock_guard<std::mutex> lock(m_);
      // Rates are reread every turn, so setRates takes effect on the next turn; speed 2 doubles
      // them.
      pps = paramsPerSecond_ * speed_;
      sps = spectraPerSecond_ * speed_;
    }
    auto period = [](double perSecond) {
      // A rate of 0 or less waits an hour. A rate of 10 per second at speed 2 gives 50 ms.
      return std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(perSecond > 0 ? 1.0 / perSecond : 3600.0));
    };
    Clock::time_point due = std::min(nextParams, nextSpectrum);
    int waitMs =
        static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count());
    pollfd fds[2] = {{line_.master(), POLLIN, 0}, {line_.wakeFd(), POLLIN, 0}};
    int n = poll(fds, 2, std::max(waitMs, 0));
    if (n < 0 && errno != EINTR) break;
    // A readable wake descriptor, or stopping_, ends the thread.
    if (stopping_ || (fds[1].revents & POLLIN)) break;
    if (n > 0 && (fds[0].revents & POLLIN)) {
      char buf[256];
      ssize_t got = read(line_.master(), buf, sizeof buf);
      for (ssize_t i = 0; i < got; ++i) {
        received += buf[i];
        if (buf[i] == ';') {
          obey(received);
          received.clear();
        } else if (received.size() > 64) {
          received.clear();  // noise, not a command
        }
      }
    }
    Clock::time_point now = Clock::now();
    if (now < due) continue;
    if (!streaming_) {
      // With streaming off nothing is sent and both deadlines move 50 ms ahead, so sending resumes
      // within about 50 ms of setStreaming(true).
      nextParams = nextSpectrum = now + std::chrono::milliseconds(50);
      continue;
    }
    std::vector<TransceiverFault> faults;
    TransceiverState s;
    {
      std::lock_guard<std::mutex> lock(m_);
      // Faults and state are taken in one locked step, so all of this turn's messages describe the
      // same state.
      faults.swap(faults_);
      s = state_;
    }
    for (TransceiverFault f : faults) {
      switch (f) {
        case TransceiverFault::kTypeAbove14:
          writeAll(std::string(1, '\x0F'));
          break;
        case TransceiverFault::kLengthTooLong: {
          std::string payload = parameterPayload(s, s.vfoBActive);
          payload.resize(1999, '\0');
          writeAll(std::string("\x01") + "1" + "????" + payload);
          break;
        }
        case TransceiverFault::kShortPayload: {
          std::string m = parameterMessage(s, s.vfoBActive);
          writeAll(m.substr(0, m.size() - 11));
          break;
        }
        case TransceiverFault::kGarbage:
          writeAll("\xFF\x7E#garbage\x80\x20");
          break;
        case TransceiverFault::kStopMidBody: {
          std::string m = spectrumMessage(s, seed++);
          writeAll(m.substr(0, m.size() / 2));
          // After half a spectrum message, streaming stops. The regular messages below are
          // skipped, and nothing more is sent until setStreaming(true).
          streaming_ = false;
          break;
        }
      }
    }
    if (!streaming_) continue;
    if (now >= nextParams) {
      // The active VFO mostly; now and then the other one.
      bool other = !s.memoryMode && parameterMessages++ % 4 == 3;
      writeAll(parameterMessage(s, other != s.vfoBActive));
      ++messages_;
      // Deadlines count from now, not from the missed one, so a late turn sends one message of
      // each kind rather than a burst.
      nextParams = now + period(pps);
    }
    if (now >= nextSpectrum) {
      writeAll(spectrumMessage(s, seed++));
      ++messages_;
      nextSpectrum = now + period(sps);
    }
  }
}

}  // namespace sim
