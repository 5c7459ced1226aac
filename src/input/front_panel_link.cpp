#include "input/front_panel_link.h"

#include <algorithm>
#include <atomic>

#include "core/works.h"
#include "input/gpio_pins.h"
#include "platform/platform.h"

namespace {
// The polling cycle: the three supply readings, the version, then a pause.
constexpr uint8_t kPolls[] = {0xD1, 0xD2, 0xD3, 0xD0};
constexpr int kPollSlots = 5;

constexpr int kHalfBitUs = 200;
constexpr int kTurnaroundUs = 600;
constexpr int kReplyBits = 12;
}  // namespace

void SelectTinyCommand(Works& w, TinyLink& link) {
  InputState& in = w.input;
  if (in.tinyOut != kTinyIdle) return;
  if (in.tinyPollTimer != 0) {
    --in.tinyPollTimer;
    return;
  }
  in.tinyPollTimer = kTinyPollPasses;
  if (uint8_t priority = in.tempflag_processextREMLOCOFF.exchange(0); priority != 0) {
    trace("CMD TINY PRIORITY %0x\n", priority);
    if (priority == kTinyIdle) {
      logError("front-panel command %x cannot be sent: dropped", priority);
      return;
    }
    in.tinyOut = priority;
    link.fromMailbox = false;
    return;
  }
  if (uint8_t mail = w.proc.tinyCmd; mail != 0) {
    trace("CMD TINY EXT %0x\n", mail);
    if (mail == kTinyIdle) {
      // The idle marker cannot go on the line; the caller must not wait.
      logError("front-panel command %x cannot be sent: dropped", mail);
      w.proc.tinyCmd = 0;
      return;
    }
    in.tinyOut = mail;
    link.fromMailbox = true;
    return;
  }
  uint8_t idx = in.tinyPollIdx;
  if (idx < kPollSlots - 1) {
    in.tinyOut = kPolls[idx];
    in.tinyPollIdx = static_cast<uint8_t>(idx + 1);
  } else {
    in.tinyPollIdx = 0;
  }
  link.fromMailbox = false;
}

void RestTinyLink(Works& w, int passes) {
  std::atomic<int32_t>& timer = w.input.tinyPollTimer;
  timer = std::max<int32_t>(0, timer - passes);
}

uint16_t ExchangeTinyCommand(plat::GpioDevice& gpio, uint8_t command) {
  // The controller takes each bit while the clock is high and latches it
  // on the falling edge.
  for (int bit = 7; bit >= 0; --bit) {
    SetPinLevel(gpio, kPinTinyClock, true);
    gpio.delayUs(kHalfBitUs);
    SetPinLevel(gpio, kPinTinyData, ((command >> bit) & 1) != 0);
    gpio.delayUs(kHalfBitUs);
    SetPinLevel(gpio, kPinTinyClock, false);
    gpio.delayUs(kHalfBitUs);
  }
  // The controller drives the data line for its reply, one bit per clock
  // pulse.
  SetPinInput(gpio, kPinTinyData);
  SetPinLevel(gpio, kPinTinyClock, true);
  SetPinLevel(gpio, kPinTinyData, true);
  gpio.delayUs(kTurnaroundUs);
  uint16_t reply = 0;
  for (int i = 0; i < kReplyBits; ++i) {
    SetPinLevel(gpio, kPinTinyClock, false);
    gpio.delayUs(kHalfBitUs);
    reply = static_cast<uint16_t>((reply << 1) | ((ReadPinLevels(gpio) >> kPinTinyData) & 1));
    SetPinLevel(gpio, kPinTinyClock, true);
    gpio.delayUs(kHalfBitUs);
  }
  SetPinOutput(gpio, kPinTinyData);
  SetPinLevel(gpio, kPinTinyData, true);
  SetPinLevel(gpio, kPinTinyClock, true);
  return reply;
}

void StoreTinyReply(Works& w, uint8_t command, uint16_t reply) {
  // By command class: the version, the three supplies, the status byte;
  // classes 4, 6 and 7 have no reply.
  std::atomic<uint8_t>* const byClass[8] = {
      &w.proc.tinyVersion, &w.proc.tinyV12, &w.proc.tinyV15, &w.proc.tinyVamp, nullptr,
      &w.proc.tinyStatus,  nullptr,         nullptr};
  if (std::atomic<uint8_t>* slot = byClass[command & 7]; slot != nullptr)
    *slot = static_cast<uint8_t>(reply & 0xFF);
}

void ServeTinyLink(Works& w, plat::GpioDevice& gpio, TinyLink& link) {
  SelectTinyCommand(w, link);
  uint8_t command = w.input.tinyOut;
  if (command == kTinyIdle) return;
  StoreTinyReply(w, command, ExchangeTinyCommand(gpio, command));
  w.input.tinyOut = kTinyIdle;
  if (link.fromMailbox) {
    link.fromMailbox = false;
    w.proc.tinyCmd = 0;
  }
}
