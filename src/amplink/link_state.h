// State of the amplifier command link: the command ring, the retry
// bookkeeping and the thresholds sent to the board.
#pragma once

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <mutex>

#include "amplink/link_hooks.h"

constexpr int kCmdRingSize = 30;

// Link states: what the Linear thread does next. The sending states are
// also the numbers other threads queue to ask for a command.
enum LinkStateNo : int32_t {
  kLinkVersion = 0,  // "VSM;"
  kLinkStatus = 1,   // "ST;"
  kLinkWaitReply = 2,
  kLinkDecode = 3,
  kLinkAntenna = 7,          // "SA%d;"
  kLinkFreqMeasured = 8,     // "FM;"
  kLinkFrequency = 9,        // "FA%011lu;"
  kLinkTuneRead = 10,        // "MT;"
  kLinkTuneVal = 11,         // "MT1%08X;"
  kLinkFreqSense = 12,       // "FS%01d%04d;"
  kLinkClearProt = 13,       // "CPFFFF;"
  kLinkAttenuator = 14,      // attenuator at attWanted
  kLinkAttenuatorTune = 15,  // attenuator at AttenuatorTune
  kLinkAttenuatorMax = 16,   // "AT11;"
  kLinkProtOff = 17,         // "MP0;"
  kLinkProtOn = 18,          // "MP1;"
  kLinkAmpOn = 19,           // "AB0;"
  kLinkAmpBypass = 20,       // "AB1;"
  kLinkInputAntenna = 21,    // "AN%d;"
  kLinkThresholds = 22,      // "TS%04d%04d%04d%04d;"
  kLinkFan = 23,             // "FN1%03d;" / "FN2%03d;"
  kLinkProtParams = 24,      // "PS%04d%04d%04d%04d;"
  kLinkTuneFromMem = 27,     // "MT1%08X;" after loading the tune memory
  kLinkRelays = 28,          // "SF30000%02x;"
  kLinkBoardReset = 30,      // "MR1;"
  kLinkHalted = 31,
  kLinkResetDone = 32,       // "MR0;"
  kLinkGenericMode = 33,     // "GM%04d%04d;"
  kLinkGeneralRead = 34,     // "GS;"
  kLinkGeneralSet = 35,      // "GS%s;"
  kLinkEeprom0 = 36,         // "ER0000;"
  kLinkEeprom1 = 37,         // "ER0001;"
  kLinkEeprom2 = 38,         // "ER0002;"
  kLinkTuneBypass = 39,      // "MT1%08X;" with the bypass bit
  kLinkTuneDefault = 40,     // "MT1%08X;" with the default tune
  kLinkFanCpu = 41,          // "FN1%03d;" with FanCpu
  kLinkCurrentMult = 42,     // "CM%01.09f;"
  kLinkEeprom3 = 43,         // "ER0003;"
  kLinkTuneBypassOnly = 44,  // "MT1%08X;" with only the bypass bit
};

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
};

struct LinkState {
  std::atomic<int32_t> linFD{0};
  // Ring of link-state numbers waiting to be sent; any thread pushes, only
  // the Linear thread pops. ringMutex orders concurrent pushers and keeps the
  // full-ring check exact; it is never held while anything else is taken.
  std::array<std::atomic<int32_t>, kCmdRingSize> CMDLinear{};
  std::atomic<int32_t> PNTOut_CMDLinear{0};
  std::atomic<int32_t> PNTIn_CMDLinear{0};
  std::mutex ringMutex;
  std::atomic<uint8_t> cmdPending{0};
  // ErrResetPhaseNo of the error reset.
  std::atomic<int32_t> ErrResetPhase{kErrResetIdle};
  LastCmd lastCmd;  // Linear thread only
  LinkRun linkRun;  // Linear thread only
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
  LinkHooks linkHooks;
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
