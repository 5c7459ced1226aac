/*
 * Serves the FT-817 read request. received() cuts the incoming bytes into 5-byte frames and
 * answers only frames whose fifth byte is 0x03, using Ft817Reply. It applies any planned fault,
 * then counts the request and wakes waitForRequests. The fault plan and the request count are kept
 * under m_, while the dial and mode are atomics read without the lock. pending_ keeps a partial
 * frame from one call to the next.
 */
#include "ft817_radio.h"

namespace sim {

namespace {
constexpr size_t kFrame = 5;
constexpr char kReadFreqMode = 0x03;

uint8_t bcd(uint32_t twoDigits) {
  return static_cast<uint8_t>((twoDigits / 10) << 4 | twoDigits % 10);
}
}  // namespace

std::string Ft817Reply(uint32_t hz, uint8_t mode) {
  // Works in tens of hertz and keeps eight digits. Example: 14070000 Hz gives 1407000, which the
  // loop fills from the last byte backwards as 0x01 0x40 0x70 0x00.
  uint32_t tens = hz / 10 % 100000000;
  std::string out(kFrame, '\0');
  for (int i = 3; i >= 0; --i) {
    out[static_cast<size_t>(i)] = static_cast<char>(bcd(tens % 100));
    tens /= 100;
  }
  out[4] = static_cast<char>(mode);
  return out;
}

Ft817Simulator::Ft817Simulator(uint32_t frequencyHz, uint8_t mode)
    : frequency_(frequencyHz), mode_(mode) {}

Ft817Simulator::~Ft817Simulator() { stop(); }

void Ft817Simulator::injectFault(Ft817Fault fault, int count) {
  std::lock_guard<std::mutex> lock(m_);
  fault_ = fault;
  faultCount_ = count;
}

int Ft817Simulator::requests() const {
  std::lock_guard<std::mutex> lock(m_);
  return requests_;
}

bool Ft817Simulator::waitForRequests(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_);
  return grown_.wait_for(lock, timeout, [&] { return requests_ >= count; });
}

void Ft817Simulator::received(const char* bytes, size_t count) {
  pending_.append(bytes, count);
  while (pending_.size() >= kFrame) {
    std::string command = pending_.substr(0, kFrame);
    pending_.erase(0, kFrame);
    if (command[4] != kReadFreqMode) continue;  // other commands: no answer
    Ft817Fault fault = Ft817Fault::kNone;
    {
      std::lock_guard<std::mutex> lock(m_);
      if (faultCount_ != 0) {
        fault = fault_;
        // A negative count never counts down, so the fault stays until clearFaults sets the count
        // to 0.
        if (faultCount_ > 0) --faultCount_;
      }
    }
    std::string reply = Ft817Reply(frequency_, mode_);
    switch (fault) {
      case Ft817Fault::kNone:
        break;
      case Ft817Fault::kSilence:
        reply.clear();
        break;
      case Ft817Fault::kInvalidBcd:
        reply[1] = static_cast<char>((static_cast<uint8_t>(reply[1]) & 0xF0) | 0x0A);
        break;
      case Ft817Fault::kShortReply:
        reply.resize(3);
        break;
    }
    if (!reply.empty()) send(reply);
    std::lock_guard<std::mutex> lock(m_);
    // The request is counted even when a fault suppressed the reply, so waiters also see requests
    // that got silence.
    ++requests_;
    grown_.notify_all();
  }
}

}  // namespace sim
