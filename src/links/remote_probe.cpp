#include "links/remote_probe.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/works.h"
#include "platform/platform.h"

namespace {

std::vector<std::string> usbSerialPorts() {
  std::vector<std::string> out;
  glob_t g{};
  if (glob(mapPath("/dev/ttyUSB*").c_str(), 0, nullptr, &g) == 0)
    for (size_t i = 0; i < g.gl_pathc; ++i) out.emplace_back(g.gl_pathv[i]);
  globfree(&g);
  return out;
}

// Asks one port for its device type; true when it answers "DT001".
bool askPort(int fd, const std::string& path) {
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
  logInfo("Set %s", path.c_str());
  trace("set %s---------------------------------------------\n", path.c_str());
  logInfo("Send \"DT;\" %s", path.c_str());
  if (write(fd, "DT;", 3) != 3) logError("write DT; to %s error %d", path.c_str(), errno);
  logInfo("Sent \"DT;\" %s", path.c_str());
  trace("sent %s---------------------------------------------\n", path.c_str());

  t.c_cc[VTIME] = 10;
  t.c_cc[VMIN] = 0;
  tcsetattr(fd, TCSANOW, &t);
  sleepMs(100);
  for (int bit : {TIOCM_DTR, TIOCM_RTS})
    if (ioctl(fd, TIOCMBIS, &bit) != 0)
      logError("can't raise modem line on %s error %d", path.c_str(), errno);

  char text[6] = {};
  int n = 0;
  while (n < 5) {
    ssize_t r = read(fd, text + n, 1);
    if (r < 0) break;
    if (r == 0) break;
    ++n;
    logInfo("Received %d \"%s\" %s", n, text, path.c_str());
  }
  logInfo("Received \"%s\" %s", text, path.c_str());
  return std::strncmp(text, "DT001", 5) == 0;
}

// Lines a shell pipeline printed, or -1 when it could not run.
int pipelineLines(const std::string& command, std::vector<std::string>* lines) {
  plat::ShellResult r = runShell(command);
  if (r.status < 0) {
    trace("Error opening pipe.\n");
    return -1;
  }
  std::istringstream in(r.output);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (lines != nullptr) lines->push_back(line);
    ++n;
  }
  return n;
}

}  // namespace

int VerifyCAT(Works& w) {
  trace("CAT serial search...\n");
  std::vector<std::string> ports = usbSerialPorts();
  if (ports.empty()) {
    trace("No CAT serial port found");
    return -1;
  }
  for (auto it = ports.rbegin(); it != ports.rend(); ++it) {
    const std::string& path = *it;
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      logError("Cannot open %s, error %d -%s", path.c_str(), errno, strerror(errno));
      continue;
    }
    logInfo("Opened  %s", path.c_str());
    trace("Opened %s---------------------------------------------\n", path.c_str());
    if (askPort(fd, path)) {
      trace("received DT001; %s---------------------------------------------\n", path.c_str());
      w.trx.catFD = fd;
      trace("CAT serial found:  %s---------------------------------------------\n", path.c_str());
      return 0;
    }
    close(fd);
    logInfo("Cannot connect RIX using %s", path.c_str());
    sleepMs(2);
  }
  logError("Unable to open device %s", w.setup->CatPort);
  trace("CAT: Unable to open device %s\n", w.setup->CatPort);
  return -1;
}

int VerifyAudioRIX(Works&) {
  plat::ShellResult r = runShell("lsusb|grep 0d8c:01af |wc -l");
  if (r.status < 0) {
    trace("Error opening pipe.\n");
    return 0;
  }
  return std::atoi(r.output.c_str());
}

int Get_AudioRIX(Works&) {
  std::vector<std::string> lines;
  int n = pipelineLines("lsusb | grep 0d8c", &lines);
  if (n < 0) return 0;
  for (const std::string& l : lines) trace("----------------- %s\n", l.c_str());
  return n;
}

int Find_Remote_Settings(Works& w) {
  std::vector<plat::UsbDevice> devices;
  if (!plat::current().usbDevices(devices)) return 1;
  bool found = false;
  for (const plat::UsbDevice& d : devices)
    if (d.vendor == kRixUsbVendor && d.product == kRixUsbProduct) found = true;
  if (!found) return 1;
  if (VerifyCAT(w) != 0) {
    trace("---CAT: Unable to open device %s\n", w.setup->CatPort);
    return 2;
  }
  if (VerifyAudioRIX(w) == 0) return 3;
  return 0;
}
