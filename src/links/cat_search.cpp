#include "links/cat_search.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/works.h"
#include "platform/platform.h"

namespace {

// The number after "ttyUSB", or -1 when there is none.
long portNumber(const std::string& path) {
  size_t at = path.rfind("ttyUSB");
  if (at == std::string::npos) return -1;
  const char* digits = path.c_str() + at + 6;
  char* end = nullptr;
  long n = std::strtol(digits, &end, 10);
  return end == digits ? -1 : n;
}

// Line settings for the question: raw, 115200 bit/s, reads wait for a byte.
bool setLine(int fd, const std::string& path) {
  termios t{};
  t.c_iflag = IGNPAR;
  t.c_cflag = CS8 | CREAD | CLOCAL;
  cfsetispeed(&t, B115200);
  cfsetospeed(&t, B115200);
  t.c_cc[VMIN] = 1;
  tcflush(fd, TCIFLUSH);
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    logError("Cannot set %s, error %d -%s", path.c_str(), errno, strerror(errno));
    return false;
  }
  return true;
}

// Reads the answer after "DT;": up to 5 bytes, each read waiting at most
// 1 s. True when it begins with "DT001".
bool answersDT001(int fd, const std::string& path) {
  termios t{};
  tcgetattr(fd, &t);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  t.c_cc[VTIME] = 10;
  t.c_cc[VMIN] = 0;
  tcsetattr(fd, TCSANOW, &t);
  sleepMs(100);
  // A USB serial adapter wants DTR and RTS up before it talks; a line
  // without modem lines (a pseudo-terminal) refuses them, which is harmless.
  int dtr = TIOCM_DTR, rts = TIOCM_RTS;
  if (ioctl(fd, TIOCMBIS, &dtr) != 0)
    logInfo("No DTR on %s, error %d -%s", path.c_str(), errno, strerror(errno));
  if (ioctl(fd, TIOCMBIS, &rts) != 0)
    logInfo("No RTS on %s, error %d -%s", path.c_str(), errno, strerror(errno));

  char text[6] = {};
  int n = 0;
  while (n < 5) {
    ssize_t r = read(fd, text + n, 1);
    if (r <= 0) break;  // nothing within 1 s, or a failed read
    ++n;
    logInfo("Received %d \"%s\" %s", n, text, path.c_str());
  }
  logInfo("Received \"%s\" %s", text, path.c_str());
  return n == 5 && std::memcmp(text, "DT001", 5) == 0;
}

}  // namespace

std::vector<std::string> UsbSerialPorts() {
  std::vector<std::string> out;
  glob_t g{};
  if (glob(mapPath("/dev/ttyUSB*").c_str(), 0, nullptr, &g) == 0)
    for (size_t i = 0; i < g.gl_pathc; ++i) out.emplace_back(g.gl_pathv[i]);
  globfree(&g);
  std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return portNumber(a) < portNumber(b);
  });
  return out;
}

int VerifyCAT(Works& w) {
  trace("CAT serial search...\n");
  // A port that an earlier search found and no relay took is let go first,
  // so that it is neither leaked nor held twice.
  if (w.cat.status_cat == 0) {
    int old = w.trx.catFD.exchange(0);
    if (old > 0) close(old);
  }
  std::vector<std::string> ports = UsbSerialPorts();
  if (ports.empty()) {
    trace("No CAT serial port found");
    return -1;
  }
  for (auto it = ports.rbegin(); it != ports.rend(); ++it) {
    const std::string& path = *it;
    if (it != ports.rbegin()) sleepMs(2);
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      logError("Cannot open %s, error %d -%s", path.c_str(), errno, strerror(errno));
      continue;
    }
    logInfo("Opened  %s", path.c_str());
    trace("Opened %s---------------------------------------------\n", path.c_str());
    if (!setLine(fd, path)) {
      close(fd);
      continue;
    }
    logInfo("Set %s", path.c_str());
    trace("set %s---------------------------------------------\n", path.c_str());
    logInfo("Send \"DT;\" %s", path.c_str());
    if (write(fd, "DT;", 3) != 3)
      logError("Cannot write to %s, error %d -%s", path.c_str(), errno, strerror(errno));
    logInfo("Sent \"DT;\" %s", path.c_str());
    trace("sent %s---------------------------------------------\n", path.c_str());
    if (answersDT001(fd, path)) {
      // The rest of the answer (its ';') is no CAT reply for the client.
      tcflush(fd, TCIFLUSH);
      trace("received DT001; %s---------------------------------------------\n", path.c_str());
      w.trx.catFD = fd;
      trace("CAT serial found:  %s---------------------------------------------\n", path.c_str());
      return 0;
    }
    close(fd);
    logInfo("Cannot connect RIX using %s", path.c_str());
  }
  logError("Unable to open device %s", w.setup->CatPort);
  trace("CAT: Unable to open device %s\n", w.setup->CatPort);
  return -1;
}
