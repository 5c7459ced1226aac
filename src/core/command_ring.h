// The command ring of the amplifier link: the queue of link states that
// every subsystem pushes to and the Linear thread empties. The link's own
// rules (priority, retry, the start-up queue) are in amplink/command_link.h.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

struct Works;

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

// The ring's fields, the first part of the link's group (works.link).
struct CommandRing {
  // Ring of link-state numbers waiting to be sent; any thread pushes, only
  // the Linear thread pops. ringMutex orders concurrent pushers and keeps the
  // full-ring check exact; it is never held while anything else is taken.
  std::array<std::atomic<int32_t>, kCmdRingSize> CMDLinear{};
  std::atomic<int32_t> PNTOut_CMDLinear{0};
  std::atomic<int32_t> PNTIn_CMDLinear{0};
  std::mutex ringMutex;
};

// Queues a link state; any thread may call it. A full ring (29 states
// waiting) refuses the new state with a log line rather than overwrite the
// queue. Returns whether the state was queued.
bool IncPNTIn_CMDLinear(int state, Works& works);
// Takes the oldest queued state; false when the ring is empty. Linear thread.
bool PopCmdLinear(Works& works, int32_t& state);
// Number of states waiting.
int CmdRingCount(Works& works);
// The states waiting, oldest first (for tests and diagnostics).
std::vector<int32_t> CmdRingSnapshot(Works& works);
