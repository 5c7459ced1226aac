/*
 * Runs the service keyboard thread. It looks for a keyboard event device, opens and grabs it, and
 * reads its events. InputEventAssembler joins reads of any length into whole input_event records,
 * and each record goes to KeyboardEvent. When no keyboard is found, or the one in use fails, the
 * thread waits 20 s in 1 s steps and searches again. F12 ends the loop and restores the terminal.
 */
#include "input/keyboard.h"

#include <fcntl.h>
#include <glob.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/works.h"
#include "platform/platform.h"
#include "settings/setup_file.h"
#include "system/service.h"

namespace {
constexpr int64_t kSearchPauseMs = 20000;
// How often a waiting keyboard thread looks at `running`.
constexpr int64_t kWatchMs = 1000;

// Sleeps `ms`, in steps, while the program runs.
void pause(Works& w, int64_t ms) {
  // Each step is at most 1 s, so a drop of `running` is seen within about a second. For example,
  // 20000 ms becomes twenty sleeps of 1000 ms.
  for (int64_t slept = 0; slept < ms && w.proc.running != 0; slept += kWatchMs)
    sleepMs(ms - slept < kWatchMs ? ms - slept : kWatchMs);
}

// Reads the CAT port's modem lines, changes one, writes them back.
void setCatLine(Works& w, int line, bool on) {
  int fd = w.trx.catFD;
  // A descriptor of 0 counts as closed, because the CAT relay leaves catFD at 0 when it releases
  // the port.
  if (fd <= 0) {
    logError("CAT port not open: modem lines unchanged");
    return;
  }
  int bits = 0;
  if (ioctl(fd, TIOCMGET, &bits) != 0) {
    logError("CAT port modem lines, error %d -%s", errno, std::strerror(errno));
    return;
  }
  // Only the chosen modem line changes; the other bits read by TIOCMGET are written back as they
  // were.
  bits = on ? (bits | line) : (bits & ~line);
  if (ioctl(fd, TIOCMSET, &bits) != 0)
    logError("CAT port modem lines, error %d -%s", errno, std::strerror(errno));
}

std::string findKeyboard() {
  std::string pattern = mapPath(kKeyboardGlob);
  glob_t g{};
  std::string found;
  // Glob is called without GLOB_NOSORT, so the first match is taken in sorted order. With no match
  // or an error, `found` stays empty, and keyb treats that as no keyboard.
  if (glob(pattern.c_str(), 0, nullptr, &g) == 0 && g.gl_pathc > 0) found = g.gl_pathv[0];
  globfree(&g);
  return found;
}

// Opens the keyboard, or returns -1 after saying why.
int openKeyboard(const std::string& path) {
  // Without O_NONBLOCK a FIFO with no writer would hold the open.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    logError("Cannot open %s, error %d -%s", path.c_str(), e, std::strerror(e));
    trace("Cannot open %s, error %d -%s\n", path.c_str(), e, std::strerror(e));
    return -1;
  }
  logInfo("Keyboard opened");
  trace("Keyboard opened\n");
  // The grab keeps these key presses from reaching other readers such as the console. If it fails,
  // the thread still goes on reading.
  if (ioctl(fd, EVIOCGRAB, 1) != 0)
    logInfo("Keyboard %s not grabbed, error %d -%s", path.c_str(), errno, std::strerror(errno));
  // Turns off terminal echo, so keys pressed on the grabbed keyboard do not show on the terminal.
  runShell("stty -echo");
  return fd;
}

enum class Ended { Running, Lost, Quit };

// Reads events until the program stops, the keyboard goes or F12 comes.
Ended readKeyboard(Works& w, int fd, const std::string& path) {
  logInfo("Continuous keyboard loop started, please end using Control C\n");
  trace("Continuous keyboard loop started, please end using Control C\n");
  InputEventAssembler events;
  while (w.proc.running != 0) {
    int ready = waitReadable(fd, kWatchMs);
    // A timeout only brings the loop back to check `running`.
    if (ready == 0) continue;
    if (ready < 0) {
      logError("error reading %s, error %d -%s", path.c_str(), errno, std::strerror(errno));
      return Ended::Lost;
    }
    ssize_t n = read(fd, events.space(), events.room());
    if (n < 0) {
      // EAGAIN comes from the O_NONBLOCK open when poll reported data that is no longer there.
      if (errno == EINTR || errno == EAGAIN) continue;
      // A keyboard pulled out fails every further read: look for it again.
      logError("error reading %s, error %d -%s", path.c_str(), errno, std::strerror(errno));
      return Ended::Lost;
    }
    if (n == 0) {
      logError("keyboard %s gone%s", path.c_str(), events.partial() != 0 ? " in mid-event" : "");
      return Ended::Lost;
    }
    // Only whole events are handed out; the bytes of a cut event wait in the buffer for the next
    // read.
    size_t ready_events = events.took(static_cast<size_t>(n));
    for (size_t i = 0; i < ready_events; ++i)
      if (!KeyboardEvent(w, events.event(i))) return Ended::Quit;
    events.consumed();
  }
  return Ended::Running;
}
}  // namespace

size_t InputEventAssembler::took(size_t n) {
  // Example with 24-byte events: have_ 10 plus a read of 50 gives 60, so 2 events are ready.
  have_ += n < room() ? n : room();
  return have_ / kEventBytes;
}

input_event InputEventAssembler::event(size_t i) const {
  input_event e{};
  std::memcpy(&e, buf_ + i * kEventBytes, kEventBytes);
  return e;
}

void InputEventAssembler::consumed() {
  // Continuing the example: whole is 48, the last 12 bytes move to the front, and have_ becomes
  // 12.
  size_t whole = have_ / kEventBytes * kEventBytes;
  std::memmove(buf_, buf_ + whole, have_ - whole);
  have_ -= whole;
}

bool KeyboardEvent(Works& w, const input_event& e) {
  // Only presses act; key releases (value 0) and auto-repeats (value 2) are ignored.
  if (e.type != EV_KEY || e.value != 1) return true;
  // F1 to F4: the CAT port's DTR and RTS lines.
  static const struct {
    uint16_t code;
    const char* name;
    int line;
    bool on;
  } modemKeys[] = {{kKeyF1, "KEY_F1", TIOCM_DTR, false},
                   {kKeyF2, "KEY_F2", TIOCM_DTR, true},
                   {kKeyF3, "KEY_F3", TIOCM_RTS, false},
                   {kKeyF4, "KEY_F4", TIOCM_RTS, true}};
  for (const auto& k : modemKeys) {
    if (e.code != k.code) continue;
    trace("Activated %s\n", k.name);
    logInfo("Activated %s", k.name);
    setCatLine(w, k.line, k.on);
    return true;
  }
  switch (e.code) {
    case kKeyPrintScreen:
      trace("launching screenshot\n");
      logInfo("launching screenshot");
      runShell("/usr/bin/fbgrab /tmp/screen.png >/dev/null 2>&1 </dev/null");
      logInfo("launched screenshot");
      trace("launched screenshot\n");
      return true;
    case kKeyF12:
      logInfo("Exited by KEY_F12");
      // Clearing `running` stops the program's loops. Returning false ends readKeyboard with Quit.
      w.proc.running = 0;
      return false;
    case kKeyF11:
      logInfo("Save setup");
      writeSetup(w);
      return true;
    case kKeyF10:
      RemoteConnection(w);
      w.sys.updFlags.fetch_or(kUpdRemoteService);
      return true;
    default:
      return true;
  }
}

void keyb(Works& w) {
  pthread_setname_np(pthread_self(), "keyb");
  trace("keyb open..\n");
  trace("%s\n", std::string(113, '*').c_str());
  logInfo("Keyboard function entered");
  while (w.proc.running != 0) {
    std::string path = findKeyboard();
    // An empty path skips the open, so the search pause follows.
    int fd = path.empty() ? -1 : openKeyboard(path);
    if (fd < 0) {
      pause(w, kSearchPauseMs);
      continue;
    }
    Ended how = readKeyboard(w, fd, path);
    close(fd);
    // On Quit the terminal is reset and cleared here, and the final stty at the end of the
    // function is skipped.
    if (how == Ended::Quit) {
      runShell("/bin/stty sane");
      runShell("/usr/bin/tput clear");
      return;
    }
    // A keyboard that went away is looked for again in 20 s.
    if (how == Ended::Lost) pause(w, kSearchPauseMs);
  }
  // Reached when `running` was cleared elsewhere.
  runShell("stty sane");
}
