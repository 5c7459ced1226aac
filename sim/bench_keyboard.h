// The bench's USB keyboard: a FIFO at the path the controller looks for
// ("/dev/input/by-id/*-event-kbd"), into which the bench (or a test, or an
// outside program) writes the platform's struct input_event. The bench
// keeps the FIFO open for writing, so the controller sees a keyboard that
// stays plugged in.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace sim {

// The keyboard's path on the amplifier.
constexpr const char* kBenchKeyboardPath = "/dev/input/by-id/usb-hfamp_bench_keyboard-event-kbd";

class BenchKeyboard {
 public:
  ~BenchKeyboard();
  // Makes the FIFO at `where` (a real path) and opens it; a FIFO already
  // there is taken over, any other file is an error.
  bool start(const std::string& where, std::string* error);
  void stop();

  // A key pressed and released: the press, a sync, the release, a sync.
  // False when the keyboard is not started or the FIFO is full.
  bool tap(uint16_t code);
  // Writes raw bytes (a test's garbage or half an event).
  bool writeRaw(const void* bytes, size_t n);

  // The code of a service key by name (F1 to F4, F10 to F12, PrintScreen);
  // -1 for any other name.
  static int codeOf(const std::string& name);

 private:
  std::mutex m_;
  int fd_ = -1;
  std::string path_;
};

}  // namespace sim
