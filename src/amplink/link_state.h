// State of the amplifier command link: the command ring, the retry
// bookkeeping and the thresholds sent to the board.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

constexpr int kCmdRingSize = 30;

// The last command sent, kept for a resend.
struct LastCmd {
  char code[3] = {};
  int32_t state = 0;
};

struct LinkState {
  std::atomic<int32_t> linFD{0};
  // Ring of link-state numbers waiting to be sent; any thread pushes, only
  // the Linear thread pops.
  std::array<std::atomic<int32_t>, kCmdRingSize> CMDLinear{};
  std::atomic<int32_t> PNTOut_CMDLinear{0};
  std::atomic<int32_t> PNTIn_CMDLinear{0};
  std::atomic<uint8_t> cmdPending{0};
  // 0 idle, 1 reset commands queued, 2 queue drained (error reset).
  std::atomic<int32_t> ErrResetPhase{0};
  LastCmd lastCmd;  // Linear thread only
  std::atomic<int32_t> retryTotal{0};
  std::atomic<int32_t> retryCount{0};
  std::atomic<int32_t> retryFailures{0};
};

struct ThresholdState {
  // ADC counts: input power, forward, reflected, current.
  std::array<std::atomic<int32_t>, 4> TuneThreshold{};
  std::atomic<int32_t> TSrow{0};
  std::atomic<int32_t> PSpar1{0};
  std::atomic<int32_t> PSpar2{0};
  std::atomic<int32_t> PSpar3{0};
  std::atomic<int32_t> PSpar4{0};
  std::atomic<int32_t> GMpar1{0};
  std::atomic<int32_t> GMpar2{0};
  char GSset[10] = {};
  std::atomic<uint8_t> relayByte{0};
};
