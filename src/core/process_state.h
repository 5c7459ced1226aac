// Process control: what the entry point and every thread loop share.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

#include "core/shared_text.h"

struct FrameBuffer;
struct Works;

struct ProcessState {
  // Every thread loop runs while this is non-zero.
  std::atomic<int32_t> running{0};
  // Set by a worker that cannot open its device; shown by the display loop.
  std::atomic<int32_t> fatalError{0};
  SharedText<100> fatalText;
  char version[20] = {};
  FrameBuffer* fbCtx = nullptr;
  // When the amplifier link was started.
  std::atomic<time_t> startTime{0};
  std::atomic<uint8_t> loadDone{0};
  std::atomic<uint8_t> lanBusy{0};
  // Monotonic milliseconds of the last network reading; -1 before the
  // first. Not the wall clock: the board has no clock of its own, and the
  // time it sets from the network at boot must not hold up the refresh.
  std::atomic<int64_t> lanReadTime{-1};
  char amplifierName[100] = {};

  // Start-up: 1 while the remote readiness probe may still run, and the
  // seconds it waits for the transceiver.
  std::atomic<int32_t> startInitThread{0};
  std::atomic<int32_t> waitRIX{0};

  // Mailbox to the front-panel controller, served by the GPIO thread, and
  // the bytes it read back per command class: the version (0xD0), the 12 V,
  // 15 V and amplifier supply readings (0xD1 to 0xD3) and the status byte
  // (commands whose low three bits are 5).
  std::atomic<uint8_t> tinyCmd{0};
  std::atomic<uint8_t> tinyVersion{0};
  std::atomic<uint8_t> tinyV12{0};
  std::atomic<uint8_t> tinyV15{0};
  std::atomic<uint8_t> tinyVamp{0};
  std::atomic<uint8_t> tinyStatus{0};
};

// A worker's fatal error stands until the error page's Retry or Cancel
// clears it.
inline bool fatalErrorStands(const ProcessState& p) { return p.fatalError >= 1; }
