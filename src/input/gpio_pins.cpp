#include "input/gpio_pins.h"

namespace {
// Each function select word holds ten pins, three bits each.
void setFunction(plat::GpioDevice& gpio, int pin, uint32_t function) {
  int word = plat::kGpioFsel0 + pin / 10;
  int shift = (pin % 10) * 3;
  uint32_t v = gpio.read(word);
  v = (v & ~(7u << shift)) | (function << shift);
  gpio.write(word, v);
}
}  // namespace

void SetPinOutput(plat::GpioDevice& gpio, int pin) { setFunction(gpio, pin, 1); }

void SetPinInput(plat::GpioDevice& gpio, int pin) { setFunction(gpio, pin, 0); }

void SetPinLevel(plat::GpioDevice& gpio, int pin, bool high) {
  gpio.write(high ? plat::kGpioSet0 : plat::kGpioClr0, 1u << pin);
}

uint32_t ReadPinLevels(plat::GpioDevice& gpio) { return gpio.read(plat::kGpioLev0); }

void EnableButtonPullUps(plat::GpioDevice& gpio) {
  // The control is latched into the pins named by the clock word; the block
  // needs 150 cycles between the steps.
  gpio.write(plat::kGpioPud, 2);
  gpio.delayUs(5);
  gpio.write(plat::kGpioPudClk0, kButtonPinMask);
  gpio.delayUs(5);
  gpio.write(plat::kGpioPud, 0);
  gpio.write(plat::kGpioPudClk0, 0);
}
