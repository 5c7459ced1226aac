// An FT-817 compatible radio on a pseudo-terminal: answers the 5-byte
// read-frequency-and-mode request with the frequency in packed BCD (units
// of 10 Hz, most significant first) and its mode byte. Its dial and mode
// can be set, and faults planned for the next replies.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "cat_pty.h"

namespace sim {

enum class Ft817Fault {
  kNone,
  kSilence,     // no reply at all
  kInvalidBcd,  // a frequency byte with a nibble above 9
  kShortReply,  // only the first three bytes
};

// The reply to the read request for `hz` (rounded down to 10 Hz) and `mode`.
std::string Ft817Reply(uint32_t hz, uint8_t mode);

class Ft817Simulator : public CatPty {
 public:
  explicit Ft817Simulator(uint32_t frequencyHz = 14070000, uint8_t mode = 0x01);
  ~Ft817Simulator() override;

  // Turns the dial / selects the mode.
  void setFrequency(uint32_t hz) { frequency_ = hz; }
  void setMode(uint8_t mode) { mode_ = mode; }
  uint32_t frequency() const { return frequency_; }
  // The next `count` replies (negative: until cleared) carry `fault`.
  void injectFault(Ft817Fault fault, int count = 1);
  void clearFaults() { injectFault(Ft817Fault::kNone, 0); }

  // Read requests received so far, and a wait for a number of them.
  int requests() const;
  bool waitForRequests(int count, std::chrono::milliseconds timeout) const;

 protected:
  void received(const char* bytes, size_t count) override;

 private:
  std::atomic<uint32_t> frequency_;
  std::atomic<uint8_t> mode_;
  std::string pending_;  // the device thread's alone
  mutable std::mutex m_;
  mutable std::condition_variable grown_;
  Ft817Fault fault_ = Ft817Fault::kNone;
  int faultCount_ = 0;
  int requests_ = 0;
};

}  // namespace sim
