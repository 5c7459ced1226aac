#include "platform/platform.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace plat {
namespace {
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

}  // namespace plat

namespace {
std::string vformat(const char* fmt, va_list ap) {
  char small[512];
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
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

void logInfo(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  plat::current().log(plat::LogLevel::Info, s);
}

void logError(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  plat::current().log(plat::LogLevel::Error, s);
}

void trace(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  plat::current().trace(s);
}

std::string mapPath(const std::string& p) { return plat::current().path(p); }
plat::ShellResult runShell(const std::string& command) { return plat::current().shell(command); }
void sleepMs(int64_t ms) { plat::current().sleepMs(ms); }
