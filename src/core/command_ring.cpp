/*
 * Implements the amplifier command ring as a fixed array with an input and an output index, both
 * guarded by ringMutex for every push, pop, count and snapshot. Pushers write at PNTIn and advance
 * it, the Linear thread reads at PNTOut and advances it, and equal indices mean empty.
 */
#include "core/command_ring.h"

#include "core/works.h"
#include "platform/platform.h"

namespace {

int nextSlot(int i) { return i + 1 >= kCmdRingSize ? 0 : i + 1; }

int countLocked(const Works& w) {
  // Wraps a negative difference: with in 2 and out 28 the count is 2 - 28 + 30 = 4.
  int n = w.link.PNTIn_CMDLinear - w.link.PNTOut_CMDLinear;
  return n < 0 ? n + kCmdRingSize : n;
}

}  // namespace

bool IncPNTIn_CMDLinear(int state, Works& w) {
  std::lock_guard<std::mutex> lock(w.link.ringMutex);
  // One slot stays free: a full ring must not look empty.
  if (countLocked(w) >= kCmdRingSize - 1) {
    logError("amplifier command ring full, link state %d dropped", state);
    return false;
  }
  int in = w.link.PNTIn_CMDLinear;
  w.link.CMDLinear[in] = state;
  w.link.PNTIn_CMDLinear = nextSlot(in);
  return true;
}

bool PopCmdLinear(Works& w, int32_t& state) {
  std::lock_guard<std::mutex> lock(w.link.ringMutex);
  int out = w.link.PNTOut_CMDLinear;
  if (out == w.link.PNTIn_CMDLinear) return false;
  state = w.link.CMDLinear[out];
  w.link.CMDLinear[out] = 0;
  w.link.PNTOut_CMDLinear = nextSlot(out);
  return true;
}

int CmdRingCount(Works& w) {
  std::lock_guard<std::mutex> lock(w.link.ringMutex);
  return countLocked(w);
}

std::vector<int32_t> CmdRingSnapshot(Works& w) {
  std::lock_guard<std::mutex> lock(w.link.ringMutex);
  std::vector<int32_t> out;
  // Walks from out to in with wrap-around, so an empty ring gives an empty vector.
  for (int i = w.link.PNTOut_CMDLinear; i != w.link.PNTIn_CMDLinear; i = nextSlot(i))
    out.push_back(w.link.CMDLinear[i]);
  return out;
}
