// The seam to the GPIO block: register reads and writes by word number, so
// that a simulated block sees every write in its order. On the board the
// block is 4096 bytes of "/dev/mem" at 0x3F200000; on the bench a register
// model stands in.
#pragma once

#include <cstdint>

namespace plat {

// Word numbers of the registers the front panel uses.
enum GpioWord : int {
  kGpioFsel0 = 0,     // function select, pins 0-9 (3 bits a pin; 0 input, 1 output)
  kGpioFsel1 = 1,     // pins 10-19
  kGpioFsel2 = 2,     // pins 20-29
  kGpioSet0 = 7,      // output set: a 1 bit drives its pin high
  kGpioClr0 = 10,     // output clear: a 1 bit drives its pin low
  kGpioLev0 = 13,     // pin levels
  kGpioPud = 37,      // pull-up/down control (0 off, 1 down, 2 up)
  kGpioPudClk0 = 38,  // pull clock: applies the control to the pins set here
};

constexpr uint32_t kGpioBlockAddress = 0x3F200000;
constexpr int kGpioBlockBytes = 4096;
constexpr int kGpioWords = kGpioBlockBytes / 4;

class GpioDevice {
 public:
  virtual ~GpioDevice() = default;

  enum class Open { Ok, NoDevice, NoMapping };
  // Makes the block reachable; on failure `error` holds the error number.
  virtual Open open(int& error) = 0;
  // A register by word number; words outside the block read 0 and take no
  // writes.
  virtual uint32_t read(int word) = 0;
  virtual void write(int word, uint32_t value) = 0;
  // Waits `us` microseconds: the bit timing of the front-panel controller
  // line.
  virtual void delayUs(int us) = 0;
};

// The GPIO block of this process. Until one is installed, the real block
// through "/dev/mem" is used.
GpioDevice& gpioDevice();
void installGpioDevice(GpioDevice* device);

// The BCM283x block mapped from "/dev/mem".
class RealGpioDevice : public GpioDevice {
 public:
  ~RealGpioDevice() override;
  Open open(int& error) override;
  uint32_t read(int word) override;
  void write(int word, uint32_t value) override;
  void delayUs(int us) override;

 private:
  volatile uint32_t* base_ = nullptr;
};

}  // namespace plat
