#include "input/gpio_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "core/works.h"
#include "input/gpio_pins.h"
#include "platform/platform.h"

namespace {
constexpr int64_t kPassMs = 2;
// While the panel rests a pass every 20 ms is enough: a press is seen
// within 20 ms and then timed on 2 ms passes, and the controller link's
// spacing counts the passes the rest stood for.
constexpr int64_t kRestPassMs = 20;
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
  p.levels = levels;
  int64_t nowMs = now();
  if (w.proc.startInitThread != 0)
    WatchServiceCombinations(w, p.buttons, levels);
  else
    ScanButtons(w, p.buttons, levels, nowMs);
  StepPowerOff(w, p.powerOff, !p.buttons.key[0].pressed, nowMs);
}

bool PanelAtRest(const Works& w, const GpioPanel& p) {
  if (w.proc.startInitThread != 0 || w.ui.shutdownState != kShutdownIdle) return false;
  // A command waiting for the line: its sender counts the passes.
  if (w.proc.tinyCmd != 0 || w.input.tempflag_processextREMLOCOFF != 0) return false;
  if ((p.levels & kButtonPinMask) != kButtonPinMask || p.buttons.timed != 0) return false;
  for (const ButtonState& s : p.buttons.key)
    if (s.pressed) return false;
  return true;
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
    if (PanelAtRest(w, panel)) {
      sleepMs(kRestPassMs);
      RestTinyLink(w, kRestPassMs / kPassMs - 1);
    } else {
      sleepMs(kPassMs);
    }
  }
  logInfo("GPIO operations end\n");
}
