// The front panel's pins on the GPIO block, and the few operations on them.
#pragma once

#include <cstdint>

#include "core/front_panel.h"
#include "platform/gpio_device.h"

// BCM pin numbers.
constexpr int kPinTinyData = 4;      // front-panel controller data line
constexpr int kPinTinyClock = 6;     // front-panel controller clock line
constexpr int kPinUpdateArmed = 13;  // low while a board firmware update is armed
constexpr int kPinAlive = 16;        // driven high on every pass
constexpr int kPinButton1 = 22;      // buttons 1 to 6 on pins 22 to 27, pressed reads 0
// The pull clock mask of the six button pins.
constexpr uint32_t kButtonPinMask = 0x0FC00000;

inline int buttonPin(int key) { return kPinButton1 + key - 1; }

void SetPinOutput(plat::GpioDevice& gpio, int pin);
void SetPinInput(plat::GpioDevice& gpio, int pin);
void SetPinLevel(plat::GpioDevice& gpio, int pin, bool high);
// The level register: bit n is pin n.
uint32_t ReadPinLevels(plat::GpioDevice& gpio);
// Enables the pull-ups of the button pins.
void EnableButtonPullUps(plat::GpioDevice& gpio);
