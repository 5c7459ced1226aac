/*
 * Routes the process-wide helpers (formatting, logging, tracing, paths, shell, clock and waiting)
 * to the one Platform set by install(), and gives the default clock, wait and listen address that
 * implementations may keep. The printf-style shorthands first format into a std::string and then
 * hand the text to current(). Log lines also pass through PrintableLogText, while trace text goes
 * out unchanged. Calling any shorthand before install() ends the process.
 */
#include "platform/platform.h"

#include <netinet/in.h>
#include <poll.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace plat {
namespace {
// The release store in install() pairs with the acquire load in current(), so a thread that sees
// the pointer also sees everything written to the Platform before it was installed.
std::atomic<Platform*> installed{nullptr};
}

Platform& current() {
  Platform* p = installed.load(std::memory_order_acquire);
  if (p == nullptr) {
    std::fputs("hfamp: no platform installed\n", stderr);
    std::abort();
  }
  return *p;
}

void install(Platform* platform) { installed.store(platform, std::memory_order_release); }

int64_t Platform::monotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint32_t Platform::listenAddress() const { return INADDR_ANY; }

int Platform::waitReadable(int fd, int64_t ms) {
  struct pollfd p {};
  p.fd = fd;
  p.events = POLLIN;
  // Clamps the wait to 0..60000 ms: a negative ms polls once without waiting, and 90000 becomes
  // 60000.
  int timeout = ms < 0 ? 0 : (ms > 60000 ? 60000 : static_cast<int>(ms));
  int n;
  do {
    n = poll(&p, 1, timeout);
  } while (n < 0 && errno == EINTR);
  // 0 on time-out and -1 on error pass straight through; otherwise the revents bits are returned.
  if (n <= 0) return n;
  return p.revents;
}

}  // namespace plat

namespace {
std::string vformat(const char* fmt, va_list ap) {
  char small[512];
  va_list copy;
  // vsnprintf consumes the va_list it reads, so the first try works on a copy and ap stays usable
  // for the second pass.
  va_copy(copy, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return {};
  // A result of up to 511 characters comes straight from the stack buffer.
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  // n is the length needed: a 600-character result gets a 601-byte string so the terminator fits,
  // then is cut back to 600.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  big.resize(static_cast<size_t>(n));
  return big;
}
}  // namespace

std::string strprintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  return s;
}

std::string PrintableLogText(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  std::string out;
  out.reserve(end);
  for (size_t i = 0; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Bytes from 0x80 up pass through unchanged; only 0x00-0x1f and 0x7f are escaped.
    if (c >= 0x20 && c != 0x7f) {
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      // Holds four characters such as "\x1b" plus the terminator.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

void logInfo(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  plat::current().log(plat::LogLevel::Info, PrintableLogText(s));
}

void logError(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  plat::current().log(plat::LogLevel::Error, PrintableLogText(s));
}

void trace(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  // Unlike the log, trace text is not escaped.
  plat::current().trace(s);
}

std::string mapPath(const std::string& p) { return plat::current().path(p); }
plat::ShellResult runShell(const std::string& command) { return plat::current().shell(command); }
void sleepMs(int64_t ms) { plat::current().sleepMs(ms); }
int64_t monotonicMs() { return plat::current().monotonicMs(); }
int waitReadable(int fd, int64_t ms) { return plat::current().waitReadable(fd, ms); }
