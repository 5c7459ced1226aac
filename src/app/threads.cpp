#include "app/threads.h"

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "amplink/linear.h"
#include "app/startup_threads.h"
#include "core/works.h"
#include "input/gpio_thread.h"
#include "input/keyboard.h"
#include "links/cat_relay.h"
#include "links/cat_serial.h"
#include "links/rix_link.h"
#include "links/rix_usb.h"
#include "platform/platform.h"
#include "protection/errors.h"
#include "remote/capture.h"
#include "remote/playback.h"
#include "remote/wsocket.h"
#include "settings/setup_file.h"
#include "system/lan_info.h"
#include "system/service.h"
#include "ui/display_loop.h"

namespace {

using ThreadBody = void (*)(Works&);

struct KindInfo {
  const char* name;
  ThreadBody body;     // null while the subsystem does not exist
  int rtPriority;      // 0: default scheduling
  int schedMessageNo;  // number in the scheduling failure message
};

// Bodies arrive with their subsystems; a kind without a body is never
// created.
const KindInfo kKinds[kThreadKinds] = {
    {"GPIO", GPIO, 0, 0},
    {"Linear", Linear, 0, 0},
    {"LoadThread", LoadThread, 0, 0},
    {"LANInfoThread", LANInfoThread, 0, 0},
    {"AggFWThread", AggFWThread, 0, 0},
    {"keyb", keyb, 0, 0},
    {"Wsocket", Wsocket, 99, 6},
    {"Serial", Serial, 50, 8},
    {"th_scrivi", th_scrivi, 50, 5},
    {"th_leggi", th_leggi, 40, 4},
    {"Cat", Cat, 0, 0},
    {"RIXRead", RIXRead, 0, 0},
    {"CatSerial", CatSerial, 0, 0},
    {"timer", timer, 0, 0},
};

struct Slot {
  pthread_t handle{};
  bool created = false;
};

std::mutex slotMutex;
Slot slots[kThreadKinds];

struct StartArgs {
  Works* works;
  ThreadBody body;
  const char* name;
};

void* threadMain(void* p) {
  StartArgs args = *static_cast<StartArgs*>(p);
  delete static_cast<StartArgs*>(p);
  // Named after its kind, so that a thread's share of the processor can be
  // told apart (top -H, /proc/PID/task). The kernel keeps 15 characters.
  char name[16];
  std::snprintf(name, sizeof name, "%s", args.name);
  pthread_setname_np(pthread_self(), name);
  args.body(*args.works);
  return nullptr;
}

bool flagOn(const Flag& f) { return f == '1'; }

// Creates the thread when its flag is '1', writing `line` first.
void startWhenFlag(Works& works, ThreadKind kind, const Flag& flag, const char* line) {
  if (!flagOn(flag)) return;
  if (line != nullptr && kKinds[kind].body != nullptr) trace("%s", line);
  CreateThread(works, kind);
}

// Whether a thread of `kind` was started and has not ended yet.
bool threadRunning(ThreadKind kind) {
  std::lock_guard<std::mutex> lock(slotMutex);
  Slot& slot = slots[kind];
  if (!slot.created) return false;
  if (pthread_tryjoin_np(slot.handle, nullptr) != 0) return true;
  slot.created = false;
  return false;
}

}  // namespace

const char* ThreadName(ThreadKind kind) { return kKinds[kind].name; }

bool CreateThread(Works& works, ThreadKind kind) {
  const KindInfo& info = kKinds[kind];
  if (info.body == nullptr) return false;
  std::lock_guard<std::mutex> lock(slotMutex);
  Slot& slot = slots[kind];
  if (slot.created) {
    // A thread of this kind ran before (its flag was switched off and on
    // again): reap it if it has ended, otherwise let it finish on its own.
    if (pthread_tryjoin_np(slot.handle, nullptr) != 0) pthread_detach(slot.handle);
    slot.created = false;
  }
  auto* args = new StartArgs{&works, info.body, info.name};
  int rc = pthread_create(&slot.handle, nullptr, threadMain, args);
  if (rc != 0) {
    delete args;
    logError("can't create thread %s error %d", info.name, rc);
    return false;
  }
  slot.created = true;
  if (info.rtPriority > 0) {
    int err = plat::current().setRealtime(slot.handle, info.rtPriority);
    if (err != 0)
      logError("pthread_setschedparam pthread %d failed Error %d errno %d", info.schedMessageNo,
               err, errno);
  }
  return true;
}

bool JoinThread(ThreadKind kind) {
  pthread_t handle;
  {
    std::lock_guard<std::mutex> lock(slotMutex);
    if (!slots[kind].created) return false;
    handle = slots[kind].handle;
    slots[kind].created = false;
  }
  pthread_join(handle, nullptr);
  return true;
}

bool ThreadCreated(ThreadKind kind) {
  std::lock_guard<std::mutex> lock(slotMutex);
  return slots[kind].created;
}

void StartThreadLinear(Works& w) {
  // The link thread runs until the program ends and reopens a lost line by
  // itself: Retry only asks it to try now. A second thread beside it would
  // share its state.
  if (threadRunning(kThrLin)) {
    w.link.reopenNow = 1;
    return;
  }
  startWhenFlag(w, kThrLin, w.setup->EnableLinear, nullptr);
}

void StartThreadLANinfo(Works& w) { CreateThread(w, kThDebug); }

void StartThreadSoket(Works& w) {
  startWhenFlag(w, kThrWsock, w.setup->WebSocket, ">>>>>>>>>> SOCKET SERVER start\n");
}

void StartThreadRIX(Works& w) {
  startWhenFlag(w, kThrSer, w.setup->EnableRixLink, "RIXread start\n");
}

void StartThreadAudioWrite(Works& w) {
  startWhenFlag(w, kThrScrivi, w.setup->EnableWrite, "Th_scrivi start\n");
}

void StartThreadAudioRead(Works& w) {
  startWhenFlag(w, kThrLeggi, w.setup->EnableRead, "Th_leggi start\n");
}

void StartThreadCAT(Works& w) { startWhenFlag(w, kThrCat, w.setup->EnableCAT, "Cat.c start\n"); }

void StartRixReadFFT(Works& w) { startWhenFlag(w, kThrFFT, w.setup->EnableFFT, nullptr); }

void StartThreadCATserial(Works& w) {
  // A running FT-817 link reopens a lost line by itself: Retry only asks it
  // to try now. One started beside it would take its turn and end it, and
  // end itself at its first failed open.
  if (w.cat.serialLineLost != 0 && flagOn(w.setup->EnableCatSerial) && threadRunning(kThrCatSer)) {
    w.cat.serialReopenNow = 1;
    return;
  }
  startWhenFlag(w, kThrCatSer, w.setup->EnableCatSerial, nullptr);
}

void StartThreadCommRemote(Works& w) {
  w.remote.RemoteBlocked = 0;
  struct {
    Flag& flag;
    void (*start)(Works&);
  } group[] = {{w.setup->EnableWrite, StartThreadAudioWrite},
               {w.setup->EnableRead, StartThreadAudioRead},
               {w.setup->EnableCAT, StartThreadCAT},
               {w.setup->EnableFFT, StartRixReadFFT}};
  for (auto& g : group) {
    if (g.flag == '0') {
      g.flag = '1';
      g.start(w);
    }
  }
  writeSetup(w);
}

void ExitThreadRemote(Works& w) {
  w.setup->EnableWrite = '0';
  w.setup->EnableRead = '0';
  w.setup->EnableCAT = '0';
  w.setup->EnableFFT = '0';
  // The threads watch their flags and leave.
  sleepMs(500);
  for (int code : {kErrAudioRead, kErrAudioWrite, kErrRemoteUsb, kErrRemoteCat})
    DeleteErrore(w, code);
  writeSetup(w);
  trace(">>>>>>>>>>>>>>>>>>>>>>>>> REMOTE STOP \n");
}
