// The GPIO thread: the front-panel buttons and the front-panel controller
// link, one pass every 2 ms.
#pragma once

#include <cstdint>

#include "input/buttons.h"
#include "input/front_panel_link.h"
#include "input/power_off.h"
#include "platform/gpio_device.h"

struct Works;

// What the thread keeps between passes.
struct GpioPanel {
  explicit GpioPanel(plat::GpioDevice& device) : gpio(device) {}
  plat::GpioDevice& gpio;
  TinyLink link;
  PanelButtons buttons;
  PowerOff powerOff;
};

// Directions, the update pin and the button pull-ups.
void StartGpioPins(plat::GpioDevice& gpio);

// One pass: the two status pins, the controller link, the buttons (or the
// service combinations during start-up) and the power-off. `now` is the
// monotonic clock in milliseconds.
void GpioPass(Works& works, GpioPanel& panel, int64_t (*now)());

// Thread body. Ends the program when the GPIO block cannot be reached.
void GPIO(Works& works);
