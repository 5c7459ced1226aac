// The two-wire link to the front-panel controller: which command goes next,
// the exchange of one command byte and its 12-bit reply, and where the reply
// goes.
#pragma once

#include <cstdint>

#include "platform/gpio_device.h"

struct Works;

// Passes between two commands: one command about every 0.4 s.
constexpr int32_t kTinyPollPasses = 200;

// What the GPIO thread remembers between passes about the command on the
// line.
struct TinyLink {
  // The command came from the mailbox, which is emptied once it is sent.
  bool fromMailbox = false;
};

// While the line is idle: counts down the spacing, then picks the priority
// command, else the mailbox, else the next poll, into works.input.tinyOut.
void SelectTinyCommand(Works& works, TinyLink& link);

// Stands for `passes` passes left out while the panel rests: the spacing
// counts them down as those passes would have.
void RestTinyLink(Works& works, int passes);

// Shifts `command` out (most significant bit first) and clocks in the 12-bit
// reply; leaves both lines driven high.
uint16_t ExchangeTinyCommand(plat::GpioDevice& gpio, uint8_t command);

// Stores the low byte of a reply by the low three bits of its command.
void StoreTinyReply(Works& works, uint8_t command, uint16_t reply);

// One pass of the link: selection, and the exchange when a command is due.
void ServeTinyLink(Works& works, plat::GpioDevice& gpio, TinyLink& link);
