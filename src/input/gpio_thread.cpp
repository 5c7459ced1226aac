#include "input/gpio_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "core/works.h"
#include "input/gpio_pins.h"
#include "platform/platform.h"

namespace {
constexpr int64_t kPassMs = 2;
}

void StartGpioPins(plat::GpioDevice& gpio) {
  for (int pin : {kPinTinyData, kPinTinyClock, kPinUpdateArmed, kPinAlive}) SetPinOutput(gpio, pin);
  for (int key = 1; key <= kButtons; ++key) SetPinInput(gpio, buttonPin(key));
  SetPinLevel(gpio, kPinUpdateArmed, true);
  EnableButtonPullUps(gpio);
}

void GpioPass(Works& w, GpioPanel& p, int64_t (*now)()) {
  w.input.gpioPasses.fetch_add(1);
  SetPinLevel(p.gpio, kPinAlive, true);
  SetPinLevel(p.gpio, kPinUpdateArmed, (w.sys.updFlags & kUpdFirmwareArmed) == 0);
  ServeTinyLink(w, p.gpio, p.link);
  uint32_t levels = ReadPinLevels(p.gpio);
  int64_t nowMs = now();
  if (w.proc.startInitThread != 0)
    WatchServiceCombinations(w, p.buttons, levels);
  else
    ScanButtons(w, p.buttons, levels, nowMs);
  StepPowerOff(w, p.powerOff, !p.buttons.key[0].pressed, nowMs);
}

void GPIO(Works& w) {
  pthread_setname_np(pthread_self(), "GPIO");
  logInfo("GPIO operations start\n");
  plat::GpioDevice& gpio = plat::gpioDevice();
  int error = 0;
  switch (gpio.open(error)) {
    case plat::GpioDevice::Open::Ok:
      break;
    case plat::GpioDevice::Open::NoDevice:
      // Without the front panel the amplifier cannot be worked: the program
      // ends at once, the other threads with it.
      logError("can't open /dev/mem");
      std::fflush(nullptr);
      std::_Exit(8);
    case plat::GpioDevice::Open::NoMapping:
      logError("mmap error %d\n", error);
      std::fflush(nullptr);
      std::_Exit(-1);
  }
  StartGpioPins(gpio);
  logInfo("GPIO loop start\n");
  GpioPanel panel(gpio);
  while (w.proc.running != 0) {
    GpioPass(w, panel, monotonicMs);
    sleepMs(kPassMs);
  }
  logInfo("GPIO operations end\n");
}
