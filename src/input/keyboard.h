// The optional USB keyboard for service work: screenshot, save, remote
// service shell, the CAT port's modem lines, and the key that stops the
// program.
#pragma once

#include <linux/input.h>

#include <cstddef>
#include <cstdint>

struct Works;

// Where the keyboard is looked for, every 20 s until found.
constexpr const char* kKeyboardGlob = "/dev/input/by-id/*-event-kbd";

// Key codes the thread acts on.
enum KeyboardCode : uint16_t {
  kKeyF1 = 59,
  kKeyF2 = 60,
  kKeyF3 = 61,
  kKeyF4 = 62,
  kKeyF10 = 68,
  kKeyF11 = 87,
  kKeyF12 = 88,
  kKeyPrintScreen = 99,
};

// The events arrive as the platform's struct input_event (16 bytes on the
// 32-bit board, 24 on a 64-bit machine), in reads of any length.
class InputEventAssembler {
 public:
  static constexpr size_t kEventBytes = sizeof(input_event);
  // Where the next read may put its bytes, and how many.
  unsigned char* space() { return buf_ + have_; }
  size_t room() const { return sizeof buf_ - have_; }
  // Takes `n` bytes just read; returns how many whole events are ready.
  size_t took(size_t n);
  // The ready event `i` (0 .. the count took() returned).
  input_event event(size_t i) const;
  // Drops the events handed out; keeps the part of the next one.
  void consumed();
  // Bytes of an event not yet complete.
  size_t partial() const { return have_ % kEventBytes; }

 private:
  unsigned char buf_[kEventBytes * 16] = {};
  size_t have_ = 0;
};

// Acts on one input event. Only key presses (type 1, value 1) of the table
// do something; returns false for the key that stops the program.
bool KeyboardEvent(Works& works, const input_event& event);

// Thread body.
void keyb(Works& works);
