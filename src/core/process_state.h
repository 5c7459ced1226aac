// Process control: what the entry point and every thread loop share.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

#include "core/hook.h"
#include "core/shared_text.h"

struct FrameBuffer;
struct Works;

// The starters of the threads that a subsystem switches on with its setting
// (the bank's transceiver link, the remote services, a fresh network
// reading after the settings were saved). The thread table sits
// above every subsystem (app/threads.h); the start-up installs them here.
struct ThreadStarters {
  Hook<void(Works&)> StartThreadRIX;
  Hook<void(Works&)> StartThreadCATserial;
  Hook<void(Works&)> StartThreadAudioWrite;
  Hook<void(Works&)> StartThreadAudioRead;
  Hook<void(Works&)> StartThreadCAT;
  Hook<void(Works&)> StartRixReadFFT;
  Hook<void(Works&)> StartThreadLANinfo;
  // The remote group, switched by the settings menu's use mode.
  Hook<void(Works&)> StartThreadSoket;
  Hook<void(Works&)> StartThreadCommRemote;
  Hook<void(Works&)> ExitThreadRemote;
  // The amplifier link again, from the error page's Retry and Cancel keys.
  Hook<void(Works&)> StartThreadLinear;
};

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
  std::atomic<time_t> lanReadTime{0};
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
  // A command the GPIO thread sends before any other (0 when none): 0x95
  // after switching to remote use, 0xA5 to local use, 0x85 to switch the
  // unit off. Written by the settings menu on the GPIO thread itself, which
  // therefore must not wait on the mailbox above.
  std::atomic<uint8_t> tempflag_processextREMLOCOFF{0};

  ThreadStarters threadStarters;
};
