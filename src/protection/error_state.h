// The list of active error codes and its flags.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/shared_text.h"

struct Works;

constexpr int kErrCodes = 28;

// Descriptor flags of an error code.
enum ErrDescFlag : uint8_t {
  kErrShownRed = 1,    // shown as an error, otherwise as a warning
  kErrProtection = 2,  // latches the protection
  kErrTemporary = 4,   // removed by the reset key
};

// Bits of ErrFlags.
enum ErrFlagBit : uint8_t {
  kErrFlagProtection = 1,
  kErrFlagDisplayCleared = 2,
  kErrFlagTemporary = 4,
};

// Bits of ErrInhibit.
enum ErrInhibitBit : uint8_t {
  kErrInhibitUntilAnswer = 1,  // no code is added until the board first answers
};

// Bits of microReset.
enum MicroResetBit : uint8_t {
  kMicroResetSeen = 1,    // the board confirmed a reset ("MR0;")
  kMicroResetRaised = 2,  // its error (16) was raised
};

struct ErrDescEntry {
  uint8_t flags;
  char line1[30];
  char line2[26];
};

struct ErrorState {
  ErrorState();
  // Guards ErrDesc line texts, ErrList, ErrCount and ErrFlags together.
  mutable std::mutex errMutex;
  ErrDescEntry ErrDesc[kErrCodes] = {};
  int32_t ErrList[kErrCodes] = {};
  int32_t ErrCount = 0;
  uint8_t ErrFlags = 0;
  // ErrInhibitBit: no code is added (until the board first answers).
  std::atomic<uint8_t> ErrInhibit{0};
  SharedText<16> errLinkText;
  SharedText<32> protCause;
  std::atomic<int32_t> errLinkTimer{0};
  // MicroResetBit: a board reset was seen, its error was raised.
  std::atomic<uint8_t> microReset{0};
  // Set by the remote server when the client's services are to be started
  // again; served by the error reset (GestErroreRemote).
  std::atomic<uint8_t> remoteRestartReq{0};
};

// No error code is added, nor temperature supervised, until the board has
// first answered.
inline bool errorsInhibited(const ErrorState& e) {
  return (e.ErrInhibit & kErrInhibitUntilAnswer) != 0;
}
