// The bench's GPIO block: a register model with the block's word layout
// behind the GPIO seam. It keeps the function select per pin, the output
// levels and the pull-ups, drives the six button inputs from the simulated
// buttons and wires the simulated front-panel controller to pins 4 and 6.
//
// Buttons 1 to 6 (pins 22 to 27): press(n) and release(n), or hold(n, ms),
// which releases the button by itself once the bench clock has moved on by
// `ms` and the panel has read the pressed level a few times: a finger's
// press is seen by the panel's passes, and so is the bench's on a machine
// too busy to run the panel's thread within `ms` (the wait for the reads
// ends after 5 s of the bench clock). Every call is safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "bench_platform.h"
#include "front_panel_controller.h"
#include "platform/gpio_device.h"

namespace sim {

class BenchGpio : public plat::GpioDevice {
 public:
  // Milliseconds of the bench clock (for hold), and a wait of the line's
  // bit timing in microseconds (null: no waiting, for tests on a fake
  // clock).
  using Clock = std::function<int64_t()>;
  using Delay = std::function<void(int us)>;
  BenchGpio(Clock clock, Delay delay, bool board120w = false);

  // The seam.
  Open open(int& error) override;
  uint32_t read(int word) override;
  void write(int word, uint32_t value) override;
  void delayUs(int us) override;

  // The six buttons (1 to 6); out-of-range numbers are ignored.
  void press(int button);
  void release(int button);
  void hold(int button, int64_t ms);
  bool pressed(int button);

  // Pins as the outside sees them: the output level (outputs only), and
  // how often pin 16 was driven high (once a pass of the GPIO thread).
  bool isOutput(int pin);
  bool outputHigh(int pin);
  uint64_t alivePulses();

  // The front-panel controller: its record and settings, under the
  // model's lock.
  std::vector<uint8_t> commands();
  void setLogLimit(size_t commands);
  size_t logLimit();
  int framingErrors();
  bool poweredOff();
  void setStatus(uint8_t status);
  void setReplyOverride(std::optional<uint16_t> reply);
  uint8_t rawFor(double volts);
  // Called once, on the thread that sent it, after the controller has
  // switched the unit off with command 0x85.
  void onPowerOff(std::function<void()> action);

  // Makes open() fail, for the start-up failure paths.
  void failOpen(Open how) { failOpen_ = how; }

 private:
  uint32_t levelsLocked();
  bool clockLine() const;
  bool dataDriven() const;

  Clock clock_;
  Delay delay_;
  std::mutex m_;
  uint32_t fsel_[6] = {};
  uint32_t latch_ = 0;
  uint32_t pullUp_ = 0;
  uint32_t pullDown_ = 0;
  uint32_t pud_ = 0;
  uint32_t pressed_ = 0;       // bit n-1: button n
  int64_t releaseAt_[6] = {};  // hold(): when the button lets go; 0 none
  int heldReads_[6] = {};      // hold(): reads of the levels since it began
  uint64_t alive_ = 0;
  FrontPanelController controller_;
  std::function<void()> powerOff_;
  Open failOpen_ = Open::Ok;
};

// A register model on the bench platform's clock, whose bit timing waits
// as the platform's sleeps do (`speed` times shorter than real time).
std::unique_ptr<BenchGpio> GpioOnBenchClock(BenchPlatform& platform, double speed,
                                            bool board120w = false);

}  // namespace sim
