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

// One pass of the receive state: waits at most one poll for a byte.
void receive(Works& w, int fd, uint8_t* reply, int& count) {
  int waiting = 0;
  if (ioctl(fd, FIONREAD, &waiting) != 0) waiting = 0;
  if (waiting <= 0) {
    // A line that has gone away reports a hang-up at once: the poll still
    // takes its full millisecond, so silence only ends in the time-out.
    int ev = waitReadable(fd, kPollMs);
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
      logError("CAT serial write error %d -%s", errno, strerror(errno));
      break;
    }
    done += static_cast<size_t>(n);
  }
  w.cat.counterimeoutCAT = 0;
  return done == count;
}

void CatSerial(Works& w) {
  const uint32_t turn = ++w.cat.serialTurn;
  const char* port = w.setup->CatSerialPort;
  logInfo("Init CATSerial Port %s", port);
  int fd = open(mapPath(port).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    fail(w, strprintf("Unable to open device %s", port));
    return;
  }
  if (ConfigureCatSerialLine(fd) != 0) {
    fail(w, strprintf("Unable to set comm port %s", port));
    close(fd);
    return;
  }
  w.trx.catSerFD = fd;
  logInfo("OK works->catSerFD=%d (%s)", fd, port);
  trace("---------------- OK works->catSerFD=%d (%s)\n", fd, port);
  w.cat.lastCommandSent = 0;
  w.cat.catProcessStatus = kCatSend;
  uint8_t reply[kFt817FrameSize] = {};
  int count = 0;
  while (mayRun(w, turn)) {
    switch (w.cat.catProcessStatus.load()) {
      case kCatSend:
        // Whatever is left of an earlier reply (late, or cut short) goes:
        // each reply must line up with its own request.
        tcflush(fd, TCIFLUSH);
        count = 0;
        writeSerialCatPort(fd, kReadFreqMode, sizeof kReadFreqMode, w);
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
  int expected = fd;
  w.trx.catSerFD.compare_exchange_strong(expected, 0);
  close(fd);
}
