/*
 * Models the GPIO registers as plain words under one mutex. Writes update the function select, the
 * output latch and the pull state. Each write compares the clock and data lines before and after,
 * which gives the front-panel controller its edges. A read of the level word builds every pin from
 * the latch, the controller's drive, the buttons and the pulls, and also counts reads for held
 * buttons so they can release. A power-off seen during a write runs its callback only after the
 * lock is released.
 */
#include "gpio_model.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace sim {

namespace {
constexpr int kDataPin = 4;
constexpr int kClockPin = 6;
constexpr int kAlivePin = 16;
constexpr int kFirstButtonPin = 22;
constexpr int kButtons = 6;
// A held button lets go once the panel has read it this often: more than
// the passes of the panel's debounce.
constexpr int kReadsOfAHold = 8;
// Once this much bench time has passed beyond the release moment, a hold lets go even if the panel
// has not read it kReadsOfAHold times.
constexpr int64_t kHoldWaitsForReadsMs = 5000;

bool bit(uint32_t word, int n) { return ((word >> n) & 1) != 0; }
}  // namespace

BenchGpio::BenchGpio(Clock clock, Delay delay, bool board120w)
    : clock_(std::move(clock)), delay_(std::move(delay)), controller_(board120w) {}

plat::GpioDevice::Open BenchGpio::open(int& error) {
  // A failure mode sets an errno-style code: EACCES for NoDevice, EINVAL for the rest. Ok leaves
  // error untouched.
  if (failOpen_ != Open::Ok) error = failOpen_ == Open::NoDevice ? EACCES : EINVAL;
  return failOpen_;
}

bool BenchGpio::isOutput(int pin) {
  std::lock_guard<std::mutex> lock(m_);
  // Each select word holds ten pins of three bits each, and function 1 means output. For example,
  // pin 16 is in word 1, bits 18 to 20.
  return pin >= 0 && pin < 32 && ((fsel_[pin / 10] >> ((pin % 10) * 3)) & 7) == 1;
}

// Both helpers run under the lock.
bool BenchGpio::clockLine() const {
  // The clock counts as high only while pin 6 is an output latched high, so switching it to an
  // input is also a falling edge.
  bool out = ((fsel_[0] >> (kClockPin * 3)) & 7) == 1;
  return out && bit(latch_, kClockPin);
}

bool BenchGpio::dataDriven() const { return ((fsel_[0] >> (kDataPin * 3)) & 7) == 1; }

uint32_t BenchGpio::levelsLocked() {
  int64_t now = 0;
  bool clocked = false;
  for (int b = 0; b < kButtons; ++b) {
    if (releaseAt_[b] == 0) continue;
    if (!clocked) {
      // The clock is read at most once per call, and only when some hold is pending. Without a
      // clock, now stays 0.
      now = clock_ ? clock_() : 0;
      clocked = true;
    }
    // A hold ends when its time has come and either the panel has read it enough or 5 s more have
    // passed. Example: with releaseAt_ at 1000 and only 3 reads, it lets go at 6000.
    const bool seen = heldReads_[b] >= kReadsOfAHold || now >= releaseAt_[b] + kHoldWaitsForReadsMs;
    if (now >= releaseAt_[b] && seen) {
      pressed_ &= ~(1u << b);
      releaseAt_[b] = 0;
    }
  }
  uint32_t levels = 0;
  for (int pin = 0; pin < 32; ++pin) {
    // Pins 30 and 31 are never treated as outputs and always resolve as inputs.
    bool output = pin < 30 && ((fsel_[pin / 10] >> ((pin % 10) * 3)) & 7) == 1;
    bool high;
    if (output) {
      high = bit(latch_, pin);
    } else if (pin == kDataPin && controller_.driving()) {
      high = controller_.level();
    } else if (pin >= kFirstButtonPin && pin < kFirstButtonPin + kButtons &&
               bit(pressed_, pin - kFirstButtonPin)) {
      high = false;  // a pressed button pulls its pin to ground
    } else {
      // An undriven input reads its pull; without one it reads low here.
      high = bit(pullUp_, pin);
    }
    if (high) levels |= 1u << pin;
  }
  return levels;
}

uint32_t BenchGpio::read(int word) {
  std::lock_guard<std::mutex> lock(m_);
  if (word >= plat::kGpioFsel0 && word <= plat::kGpioFsel0 + 5) return fsel_[word];
  if (word == plat::kGpioLev0) {
    // Only reads of the level word count as the panel's passes; calls to pressed() add no reads.
    for (int b = 0; b < kButtons; ++b)
      if (releaseAt_[b] != 0) ++heldReads_[b];
    return levelsLocked();
  }
  if (word == plat::kGpioPud) return pud_;
  return 0;
}

void BenchGpio::write(int word, uint32_t value) {
  std::function<void()> powerOff;
  {
    std::lock_guard<std::mutex> lock(m_);
    bool clockBefore = clockLine();
    bool dataBefore = dataDriven();
    if (word >= plat::kGpioFsel0 && word <= plat::kGpioFsel0 + 5) {
      // The word is stored whole, so one write can change the function of up to ten pins.
      fsel_[word] = value;
    } else if (word == plat::kGpioSet0) {
      latch_ |= value;
      // Each set write that includes bit 16 counts one alive pulse, even if the pin was already
      // high.
      if (bit(value, kAlivePin)) ++alive_;
    } else if (word == plat::kGpioClr0) {
      latch_ &= ~value;
    } else if (word == plat::kGpioPud) {
      // Only the two low bits are kept: 2 selects pull-up, 1 pull-down, 0 neither, and 3 changes
      // nothing on the clock write.
      pud_ = value & 3;
    } else if (word == plat::kGpioPudClk0) {
      // The control latches into the clocked pins.
      if (pud_ == 2) {
        pullUp_ |= value;
        pullDown_ &= ~value;
      } else if (pud_ == 1) {
        pullDown_ |= value;
        pullUp_ &= ~value;
      } else if (pud_ == 0) {
        pullUp_ &= ~value;
        pullDown_ &= ~value;
      }
    }
    bool dataAfter = dataDriven();
    // The turn of the data line is reported before the clock edge, so a single write that does
    // both changes the phase first.
    if (dataAfter != dataBefore) controller_.hostDrivesData(dataAfter);
    // The controller gets the latched data bit only while the host drives pin 4; otherwise it gets
    // false.
    if (clockBefore && !clockLine()) controller_.clockFell(dataAfter && bit(latch_, kDataPin));
    // The callback is copied under the lock and run after it is released, so the callback may call
    // the model's locking methods without deadlocking.
    if (controller_.takePowerOff()) powerOff = powerOff_;
  }
  if (powerOff) powerOff();
}

void BenchGpio::delayUs(int us) {
  if (delay_) delay_(us);
}

void BenchGpio::press(int button) {
  if (button < 1 || button > kButtons) return;
  std::lock_guard<std::mutex> lock(m_);
  pressed_ |= 1u << (button - 1);
  releaseAt_[button - 1] = 0;
}

void BenchGpio::release(int button) {
  if (button < 1 || button > kButtons) return;
  std::lock_guard<std::mutex> lock(m_);
  pressed_ &= ~(1u << (button - 1));
  releaseAt_[button - 1] = 0;
}

void BenchGpio::hold(int button, int64_t ms) {
  if (button < 1 || button > kButtons) return;
  std::lock_guard<std::mutex> lock(m_);
  pressed_ |= 1u << (button - 1);
  int64_t now = clock_ ? clock_() : 0;
  // 0 marks "no release due": a hold lasts at least 1 ms.
  releaseAt_[button - 1] = (now > 0 ? now : 0) + (ms > 0 ? ms : 1);
  heldReads_[button - 1] = 0;
}

bool BenchGpio::pressed(int button) {
  if (button < 1 || button > kButtons) return false;
  std::lock_guard<std::mutex> lock(m_);
  // Runs the release check first, so a hold that has come due reports as released.
  levelsLocked();
  return bit(pressed_, button - 1);
}

bool BenchGpio::outputHigh(int pin) {
  std::lock_guard<std::mutex> lock(m_);
  return pin >= 0 && pin < 32 && bit(latch_, pin);
}

uint64_t BenchGpio::alivePulses() {
  std::lock_guard<std::mutex> lock(m_);
  return alive_;
}

std::vector<uint8_t> BenchGpio::commands() {
  std::lock_guard<std::mutex> lock(m_);
  return controller_.commands();
}

void BenchGpio::setLogLimit(size_t commands) {
  std::lock_guard<std::mutex> lock(m_);
  controller_.setLogLimit(commands);
}

size_t BenchGpio::logLimit() {
  std::lock_guard<std::mutex> lock(m_);
  return controller_.logLimit();
}

int BenchGpio::framingErrors() {
  std::lock_guard<std::mutex> lock(m_);
  return controller_.framingErrors();
}

bool BenchGpio::poweredOff() {
  std::lock_guard<std::mutex> lock(m_);
  return controller_.poweredOff();
}

void BenchGpio::setStatus(uint8_t status) {
  std::lock_guard<std::mutex> lock(m_);
  controller_.setStatus(status);
}

void BenchGpio::setReplyOverride(std::optional<uint16_t> reply) {
  std::lock_guard<std::mutex> lock(m_);
  controller_.setReplyOverride(reply);
}

uint8_t BenchGpio::rawFor(double volts) {
  std::lock_guard<std::mutex> lock(m_);
  return controller_.rawFor(volts);
}

void BenchGpio::onPowerOff(std::function<void()> action) {
  std::lock_guard<std::mutex> lock(m_);
  powerOff_ = std::move(action);
}

std::unique_ptr<BenchGpio> GpioOnBenchClock(BenchPlatform& platform, double speed, bool board120w) {
  BenchPlatform* clock = &platform;
  return std::make_unique<BenchGpio>([clock] { return clock->monotonicMs(); },
                                     // The model latches each edge as it is
                                     // written, so only the exchange's length
                                     // matters: the bit delays are slept in
                                     // whole milliseconds, not one by one.
                                     [speed, owedUs = 0.0](int us) mutable {
                                       // Example: at speed 10, a 100 µs wait owes 10 µs, so a
                                       // sleep happens only after about 100 such waits have built
                                       // up 1000 µs.
                                       owedUs += us / speed;
                                       if (owedUs < 1000.0) return;
                                       std::this_thread::sleep_for(std::chrono::nanoseconds(
                                           static_cast<int64_t>(owedUs * 1000.0)));
                                       owedUs = 0.0;
                                     },
                                     board120w);
}

}  // namespace sim
