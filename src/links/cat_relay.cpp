#include "links/cat_relay.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/works.h"
#include "links/cat_line.h"
#include "links/cat_search.h"
#include "platform/platform.h"
#include "protection/errors.h"

namespace {

constexpr int kStartDelayMs = 3000;
constexpr int kIdleSleepMs = 5;

bool mayRun(Works& w, uint32_t turn) {
  return w.setup->EnableCAT == '1' && w.proc.running != 0 && w.cat.relayTurn == turn;
}

// Waits `ms` in short steps while the relay may run; false when it may not.
bool waitWhileEnabled(Works& w, uint32_t turn, int ms) {
  for (int waited = 0; waited < ms; waited += 100) {
    if (!mayRun(w, turn)) return false;
    sleepMs(100);
  }
  return mayRun(w, turn);
}

// Relays lines until the flag drops or the port fails.
void relay(Works& w, uint32_t turn) {
  CatLineCollector lines;
  while (mayRun(w, turn)) {
    int fd = w.trx.catFD;
    if (fd <= 0) break;  // closed by the server's ExitCAT
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) != 0) {
      logError("CAT port read error %d -%s", errno, strerror(errno));
      break;
    }
    if (waiting <= 0) {
      // Nothing waiting: a hang-up (the port went away) shows as an event
      // with no bytes, and the read below reports it.
      int ev = waitReadable(fd, kIdleSleepMs);
      if (ev < 0) sleepMs(kIdleSleepMs);
      if (ev <= 0 || (ev & (POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
    }
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n == 0 && waiting <= 0)) {
      logError("CAT port read error %d -%s", n < 0 ? errno : 0, n < 0 ? strerror(errno) : "");
      break;
    }
    if (n == 0) continue;
    if (lines.feed(c)) w.services.sendWebSockCatFrame(w, lines.line(), lines.count());
  }
}

// Closes the CAT port exactly once, whichever thread gets here first.
void releasePort(Works& w) {
  w.cat.status_cat = 0;
  int fd = w.trx.catFD.exchange(0);
  if (fd > 0) close(fd);
}

}  // namespace

void ExitCAT(Works& w) {
  releasePort(w);
  w.remote.RemoteBlocked = 1;
  w.setup->EnableCAT = '0';
  AddErrore(w, kErrRemoteCat);
}

void Cat(Works& w) {
  const uint32_t turn = ++w.cat.relayTurn;
  w.cat.status_cat = 0;
  // Stopped before the search began: nothing was opened, nothing to report.
  if (!waitWhileEnabled(w, turn, kStartDelayMs)) return;
  if (VerifyCAT(w) != 0) {
    logError("Unable to open device %s", w.setup->CatPort);
    trace("CAT: Unable to open device %s\n", w.setup->CatPort);
    ExitCAT(w);
    return;
  }
  logInfo("OK works->catFD=%d (%s)", w.trx.catFD.load(), w.setup->CatPort);
  w.cat.status_cat = 1;
  relay(w, turn);
  // A later relay that took over owns the port now.
  if (w.cat.relayTurn != turn) return;
  if (w.proc.running == 0) {
    // Shutdown: the port is let go, the settings stay as they are.
    releasePort(w);
    return;
  }
  ExitCAT(w);
}
