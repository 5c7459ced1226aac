#include "links/cat_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/works.h"
#include "links/cat_ft817.h"
#include "platform/platform.h"

namespace {

// The radio has 1500 idle polls of 1 ms to answer; after a silence the
// link rests 1 s before it asks again.
constexpr int kReplyPolls = 1500;
constexpr int kPollMs = 1;
constexpr int kAfterTimeoutMs = 1000;
constexpr int kAfterReadErrorMs = 20;

// The request that reads frequency and mode: four zero parameters, opcode.
constexpr uint8_t kReadFreqMode[kFt817FrameSize] = {0x00, 0x00, 0x00, 0x00, 0x03};

bool mayRun(Works& w, uint32_t turn) {
  return w.setup->EnableCatSerial == '1' && w.proc.running != 0 && w.cat.serialTurn == turn;
}

// The port cannot be used: the display shows why.
void fail(Works& w, const std::string& why) {
  logError("%s", why.c_str());
  w.proc.fatalText.set("CAT: " + why);
  w.proc.fatalError = 2;
}

// Opens and sets the port; -1 when it cannot (with `report`, the display
// shows why).
int openPort(Works& w, bool report) {
  const char* port = w.setup->CatSerialPort;
  if (report) logInfo("Init CATSerial Port %s", port);
  int fd = open(mapPath(port).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (report) fail(w, strprintf("Unable to open device %s", port));
    return -1;
  }
  if (ConfigureCatSerialLine(fd) != 0) {
    if (report) fail(w, strprintf("Unable to set comm port %s", port));
    close(fd);
    return -1;
  }
  w.trx.catSerFD = fd;
  logInfo("OK works->catSerFD=%d (%s)", fd, port);
  trace("---------------- OK works->catSerFD=%d (%s)\n", fd, port);
  return fd;
}

// The radio's side of the line has hung up (an adapter pulled out, the
// radio's program ended): the descriptor is closed, the loss logged once
// (at most once a minute for a line that comes and goes), and the display
// shows the port's error until the line is back or the operator resets it.
void lineLost(Works& w, int& fd, const char* what, int err) {
  if (fd < 0) return;
  close(fd);
  fd = -1;
  w.trx.catSerFD = -1;
  w.cat.serialLineLost = 1;
  const char* port = w.setup->CatSerialPort;
  if (LineWentAway(w.trx.catSerLine, monotonicMs()))
    logError("CAT serial line %s hung up (%s: %s), reopened every %d s", port, what,
             std::strerror(err), static_cast<int>(kLineReopenEveryMs / 1000));
  w.proc.fatalText.set(strprintf("CAT: Unable to open device %s", port));
  w.proc.fatalError = 2;
}

// While the line is gone: the reminder once a minute and the reopen every
// 3 s (at once when Retry asks). Once it opens, the link asks again and the
// display's error goes.
void reopenWhenDue(Works& w, int& fd) {
  LostLine& line = w.trx.catSerLine;
  const bool asked = w.cat.serialReopenNow.exchange(0) != 0;
  if (fd >= 0 || !line.lost()) return;
  const char* port = w.setup->CatSerialPort;
  int64_t now = monotonicMs();
  if (LineReminderDue(line, now))
    logError("CAT serial line %s still gone after %lld s", port,
             static_cast<long long>((now - line.lostAt) / 1000));
  if (!LineReopenDue(line, now, asked)) return;
  fd = openPort(w, asked);
  if (fd < 0) return;
  logInfo("CAT serial line %s open again after %lld s", port,
          static_cast<long long>(LineCameBack(line, now)));
  w.cat.catProcessStatus = kCatSend;
  w.cat.serialLineLost = 0;
  int32_t shown = 2;
  w.proc.fatalError.compare_exchange_strong(shown, -1);
}

// A read that found the end of the line, or failed for good.
bool readEnded(ssize_t n) { return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN); }

// One pass of the receive state: waits at most one poll for a byte.
void receive(Works& w, int& fd, uint8_t* reply, int& count) {
  int waiting = 0;
  if (ioctl(fd, FIONREAD, &waiting) != 0) waiting = 0;
  if (waiting <= 0) {
    int ev = waitReadable(fd, kPollMs);
    if (ev > 0 && (ev & POLLIN) == 0 && (ev & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      lineLost(w, fd, "poll", EIO);
      return;
    }
    if (ev != 0 && (ev < 0 || (ev & POLLIN) == 0)) sleepMs(kPollMs);
    if (++w.cat.counterimeoutCAT >= kReplyPolls) {
      trace("<<<<<<<<<<<<<<<<<<<<TIMEOUT SERIAL CAT!!!!\n");
      count = 0;
      w.cat.catProcessStatus = kCatSend;
      sleepMs(kAfterTimeoutMs);
    }
    return;
  }
  ssize_t n = read(fd, reply + count, 1);
  if (n != 1 && readEnded(n)) {
    lineLost(w, fd, "read", n == 0 ? EIO : errno);
    return;
  }
  if (n != 1) {
    logError("timeout %d\n", static_cast<int>(n));
    sleepMs(kAfterReadErrorMs);
    return;
  }
  if (++count == kFt817FrameSize) w.cat.catProcessStatus = kCatDecode;
}

}  // namespace

int ConfigureCatSerialLine(int fd) {
  termios t{};
  t.c_iflag = IGNPAR;
  t.c_cflag = CS8 | CSTOPB | CREAD | CLOCAL;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  t.c_cc[VMIN] = 1;
  tcflush(fd, TCIFLUSH);
  return tcsetattr(fd, TCSANOW, &t) == 0 ? 0 : errno;
}

bool writeSerialCatPort(int fd, const uint8_t* bytes, size_t count, Works& w) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = write(fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The link's own line: a refused write is a hang-up, which the link
      // reports itself.
      if (fd != w.trx.catSerFD) logError("CAT serial write error %d -%s", errno, strerror(errno));
      break;
    }
    done += static_cast<size_t>(n);
  }
  w.cat.counterimeoutCAT = 0;
  return done == count;
}

void CatSerial(Works& w) {
  const uint32_t turn = ++w.cat.serialTurn;
  w.trx.catSerLine = LostLine{};
  w.cat.serialReopenNow = 0;
  int fd = openPort(w, true);
  if (fd < 0) return;
  w.cat.lastCommandSent = 0;
  w.cat.catProcessStatus = kCatSend;
  uint8_t reply[kFt817FrameSize] = {};
  int count = 0;
  while (mayRun(w, turn)) {
    reopenWhenDue(w, fd);
    if (fd < 0) {
      // Nothing to ask while the line is gone.
      sleepMs(kLineReopenEveryMs / 10);
      continue;
    }
    switch (w.cat.catProcessStatus.load()) {
      case kCatSend:
        // Whatever is left of an earlier reply (late, or cut short) goes:
        // each reply must line up with its own request.
        tcflush(fd, TCIFLUSH);
        count = 0;
        if (!writeSerialCatPort(fd, kReadFreqMode, sizeof kReadFreqMode, w) && errno != EAGAIN) {
          lineLost(w, fd, "write", errno);
          break;
        }
        w.cat.lastCommandSent = kCatReadFreqMode;
        w.cat.catProcessStatus = kCatReceive;
        break;
      case kCatReceive:
        receive(w, fd, reply, count);
        break;
      case kCatDecode:
        DecodeCatSerialCmd(w, reply, count);
        count = 0;
        w.cat.catProcessStatus = kCatSend;
        break;
      default:
        w.cat.catProcessStatus = kCatSend;
        break;
    }
  }
  // Only our own descriptor is forgotten: a thread started meanwhile has
  // its own.
  w.cat.serialLineLost = 0;
  int expected = fd;
  w.trx.catSerFD.compare_exchange_strong(expected, 0);
  if (fd >= 0) close(fd);
}
