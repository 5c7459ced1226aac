/*
 * Opens the amplifier serial line and frames its traffic with the protocol checksum. OpenLinear
 * opens the configured port in raw 115200 8N1 mode and stores the descriptor in the link fields,
 * or -1 on failure; only LineOpen::Report logs the failure and raises the fatal error.
 * writeLinearPort sends two lowercase hex checksum digits and then the command, and
 * ReplyCrcMatches checks the same layout on a reply.
 */
#include "amplink/linear_port.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>

#include "amplink/crc8.h"
#include "amplink/link_state.h"
#include "core/works.h"
#include "platform/platform.h"

namespace {

void fatal(Works& w, const char* text, const std::string& port) {
  w.proc.fatalText.set(strprintf("%s %s", text, port.c_str()));
  w.proc.fatalError = 1;
}

bool configure(int fd) {
  struct termios tio {};
  if (tcgetattr(fd, &tio) != 0) return false;
  if (cfsetispeed(&tio, B115200) != 0 || cfsetospeed(&tio, B115200) != 0) return false;
  // 8N1, receiver on, modem lines ignored, hang-up on close.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL | HUPCL;
  // Raw input with parity errors ignored; raw output.
  tio.c_iflag = IGNPAR;
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN);
  // A read returns after one byte or 0.5 s.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 5;
  // Drops bytes that arrived before the new settings, so stale input is not read as a reply.
  tcflush(fd, TCIFLUSH);
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

}  // namespace

bool OpenLinear(Works& w, LineOpen how) {
  const bool report = how == LineOpen::Report;
  std::string port(w.setup->LinPort, strnlen(w.setup->LinPort, sizeof w.setup->LinPort));
  if (report) logInfo("Init Linear Port %s", port.c_str());
  // O_NOCTTY keeps the line from becoming the controlling terminal, and O_CLOEXEC keeps it out of
  // child processes.
  int fd = open(mapPath(port).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (report) {
      logError("Unable to open device %s", port.c_str());
      trace("Unable to open device %s\n", port.c_str());
      fatal(w, "Linear: Unable to open device", port);
    }
    w.link.linFD = -1;
    return false;
  }
  if (!configure(fd)) {
    if (report) {
      logError("Unable to set comm port %s", port.c_str());
      fatal(w, "Linear: Unable to set comm port", port);
    }
    close(fd);
    w.link.linFD = -1;
    return false;
  }
  w.link.linFD = fd;
  trace("OK works->linFD=%d (%s) stato:%d\n", fd, port.c_str(), w.link.linearProcessStatus.load());
  logInfo("OK works->linFD=%d (%s)", fd, port.c_str());
  return true;
}

bool writeLinearPort(int fd, const char* text, size_t length) {
  // The checksum covers the whole command text including its ';': "ST;" goes out as its two
  // checksum digits followed by "ST;".
  std::string frame = strprintf("%02x", Sys_Crc8Calculation(text, length));
  frame.append(text, length);
  const char* p = frame.data();
  size_t left = frame.size();
  bool ok = fd >= 0;
  while (ok && left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets errno to EIO, so a caller that reports errno has a cause to
      // show.
      if (n == 0) errno = EIO;
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return ok;
}

bool ReplyCrcMatches(const char* reply, size_t length, char (&computed)[3]) {
  computed[0] = computed[1] = computed[2] = '\0';
  // A reply needs two checksum digits and at least one byte after them.
  if (length < 3) return false;
  std::snprintf(computed, sizeof computed, "%02x", Sys_Crc8Calculation(reply + 2, length - 2));
  // The computed digits are uppercased before the comparison, so a reply's digits must be
  // uppercase hex.
  for (int i = 0; i < 2; ++i)
    if (std::toupper(static_cast<unsigned char>(computed[i])) != reply[i]) return false;
  return true;
}
