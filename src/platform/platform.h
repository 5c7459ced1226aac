// The seam between the controller and the machine it runs on.
//
// The controller never touches a path, the shell, the system log, the clock or
// a device block directly: it goes through the Platform installed for the
// process. On the amplifier the real implementation maps every path to itself
// and runs real commands; on the bench a simulated one keeps everything under
// a root folder and answers the commands itself.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

enum class LogLevel { Info, Error };

struct ShellResult {
  int status = -1;     // exit status of the command, -1 when it could not run
  std::string output;  // what it wrote to its standard output
};

// Whether the command ran: the shell started it. The shell's own 127
// ("not found") comes with no output; a program that wrote something and
// then exited with 127 ran, and its output counts.
inline bool shellRan(const ShellResult& r) {
  return r.status != -1 && !(r.status == 127 && r.output.empty());
}

// One USB device as the bus lists it.
struct UsbDevice {
  uint16_t vendor = 0;
  uint16_t product = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Where an absolute path of the amplifier's file system lives here.
  virtual std::string path(const std::string& p) const = 0;

  // Runs a shell command and collects its standard output.
  virtual ShellResult shell(const std::string& command) = 0;

  // The system log (syslog on the amplifier).
  virtual void log(LogLevel level, const std::string& message) = 0;

  // The trace stream (standard error).
  virtual void trace(const std::string& text) = 0;

  // Sleeps; the bench may run its clock faster.
  virtual void sleepMs(int64_t ms) = 0;

  // Milliseconds of a monotonic clock, on the same scale as sleepMs.
  virtual int64_t monotonicMs();

  // Waits up to `ms` (the scale of sleepMs) until `fd` has input. Returns
  // the poll events seen (POLLIN, POLLHUP, ...), 0 on time-out, -1 on error.
  // A negative fd just waits the time out.
  virtual int waitReadable(int fd, int64_t ms);

  // The IPv4 address (host order) the remote server listens on: every
  // address of the unit; the bench keeps to the loopback.
  virtual uint32_t listenAddress() const;

  // Asks for round-robin real-time scheduling; returns 0 or the error number.
  virtual int setRealtime(pthread_t thread, int priority) = 0;

  // Lists the USB devices; false when the USB library fails.
  virtual bool usbDevices(std::vector<UsbDevice>& out) = 0;
};

// The platform of this process. Installed once by the program's main (or by
// a test) before any controller code runs.
Platform& current();
void install(Platform* platform);

}  // namespace plat

// Printf-style shorthands over the installed platform.
// The system log takes one line per message, whatever bytes from files and
// lines a message carries: its line ends go, and every other control
// character is written as an escape ("\r", "\x1b").
std::string PrintableLogText(const std::string& text);
void logInfo(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string strprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string mapPath(const std::string& p);
plat::ShellResult runShell(const std::string& command);
void sleepMs(int64_t ms);
int64_t monotonicMs();
int waitReadable(int fd, int64_t ms);
