// State of the amplifier command link: the command ring, the retry
// bookkeeping and the thresholds sent to the board.
#pragma once

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>

#include "core/command_ring.h"
#include "core/lost_line.h"

struct Works;

// Phases of an error reset (ErrResetPhase).
enum ErrResetPhaseNo : int32_t {
  kErrResetIdle = 0,
  kErrResetQueued = 1,   // the reset commands are queued
  kErrResetDrained = 2,  // the queue has drained: the next status reply ends the reset
};

// The last command sent, kept for a resend.
struct LastCmd {
  char code[3] = {};
  int32_t state = 0;
};

constexpr int kReplyBufferSize = 500;

// What the Linear thread keeps between passes: the time of the last write
// and the reply collected so far. Linear thread only.
struct LinkRun {
  int64_t sentAt = 0;  // platform clock at the last write
  char reply[kReplyBufferSize + 1] = {};
  int count = 0;
  // Bytes read from the line and not yet taken into a reply: a reply is
  // read in one go as far as it has come, not a byte per wake-up.
  char unread[256] = {};
  int unreadCount = 0;
  int unreadAt = 0;
  // A line whose other side has gone: when it went, when that was last
  // logged, and when it is next reopened.
  LostLine line;
};

// The link's group begins with the command ring (core/command_ring.h), so
// that the ring's fields keep their names: works.link.CMDLinear.
struct LinkState : CommandRing {
  std::atomic<int32_t> linFD{0};
  std::atomic<uint8_t> cmdPending{0};
  // ErrResetPhaseNo of the error reset.
  std::atomic<int32_t> ErrResetPhase{kErrResetIdle};
  LastCmd lastCmd;  // Linear thread only
  LinkRun linkRun;  // Linear thread only
  // 1 asks the link thread to try its lost line at once, reporting a
  // failure as a fatal error again (the error page's Retry and Cancel).
  std::atomic<uint8_t> reopenNow{0};
  std::atomic<int32_t> retryTotal{0};
  std::atomic<int32_t> retryCount{0};
  std::atomic<int32_t> retryFailures{0};
  // 1 after "AB1;" was sent, 0 after "AB0;".
  std::atomic<uint8_t> bypassReq{0};
  // Current state of the link, and the reply wait in milliseconds since the
  // last write (the board has 1500 to answer).
  std::atomic<int32_t> linearProcessStatus{kLinkStatus};
  std::atomic<int32_t> counterrortimeout{0};
  // Calls into the subsystems that complete the link (tuner, fans, labels).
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
  // The board's general settings, up to 10 characters; Linear thread only.
  char GSset[11] = {};
  std::atomic<uint8_t> relayByte{0};
};

// TSrow values besides a row index: no thresholds chosen yet, and the
// defaults sent without a calibration row (never equal to a row, so that
// the first segment entered after the defaults is still sent).
constexpr int32_t kTSrowNone = -1;
constexpr int32_t kTSrowDefaults = INT32_MAX;
