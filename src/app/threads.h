// The controller's threads: one kind per device or service, each with its
// start condition, its scheduling and its place in the shutdown joins.
#pragma once

#include <atomic>
#include <cstdint>

struct Works;

enum ThreadKind : int {
  kThrGPIO,    // GPIO: front-panel buttons and controller link
  kThrLin,     // Linear: the amplifier link
  kThInit,     // LoadThread: start-up countdown
  kThDebug,    // LANInfoThread: network state on demand
  kThAggFw,    // AggFWThread: confirms a good start
  kThrKey,     // keyb: USB keyboard
  kThrWsock,   // Wsocket: remote client connection
  kThrSer,     // Serial: transceiver data link
  kThrScrivi,  // th_scrivi: audio playback
  kThrLeggi,   // th_leggi: audio capture
  kThrCat,     // Cat: remote CAT relay
  kThrFFT,     // RIXRead: USB spectrum receiver
  kThrCatSer,  // CatSerial: FT-817 CAT link
  kThrTime,    // timer: display loop
  kThreadKinds
};

// Creates the thread of this kind (its body must exist), with the kind's
// real-time scheduling when it has one. Returns false when it was not
// created.
bool CreateThread(Works& works, ThreadKind kind);
// Joins the thread of this kind when one was created and not yet joined.
bool JoinThread(ThreadKind kind);
// True while a created thread of this kind has not been joined.
bool ThreadCreated(ThreadKind kind);
// The kind's thread name, for messages.
const char* ThreadName(ThreadKind kind);

// Starters: each tests its flag and creates its thread only when it is '1'.
void StartThreadLinear(Works& works);
void StartThreadLANinfo(Works& works);
void StartThreadSoket(Works& works);
void StartThreadRIX(Works& works);
void StartThreadAudioWrite(Works& works);
void StartThreadAudioRead(Works& works);
void StartThreadCAT(Works& works);
void StartRixReadFFT(Works& works);
void StartThreadCATserial(Works& works);

// Remote group: starts, or stops, the audio, CAT and spectrum threads.
void StartThreadCommRemote(Works& works);
void ExitThreadRemote(Works& works);
