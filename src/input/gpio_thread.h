// The GPIO thread: the front-panel buttons and the front-panel controller
// link, one pass every 2 ms (every 20 ms while the panel rests).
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
  uint32_t levels = ~0u;  // the level register as the last pass read it
};

// Directions, the update pin and the button pull-ups.
void StartGpioPins(plat::GpioDevice& gpio);

// One pass: the two status pins, the controller link, the buttons (or the
// service combinations during start-up) and the power-off. `now` is the
// monotonic clock in milliseconds.
void GpioPass(Works& works, GpioPanel& panel, int64_t (*now)());

// Nothing on the panel moves: no button down or timed, no power-off under
// way, no command waiting for the controller line, the start-up countdown
// over. The thread then passes less often.
bool PanelAtRest(const Works& works, const GpioPanel& panel);

// Thread body. Ends the program when the GPIO block cannot be reached.
void GPIO(Works& works);
