/*
 * Implements the board's Platform on the C library and libusb. Syslog stays open for the object's
 * lifetime, commands run through popen, sleeping uses nanosleep, scheduling goes through pthreads,
 * and each USB listing is a one-shot scan.
 */
#include "platform/real_platform.h"

#include <libusb.h>
#include <sys/wait.h>
#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace plat {

RealPlatform::RealPlatform() { openlog("hfamp", LOG_PID, LOG_USER); }
RealPlatform::~RealPlatform() { closelog(); }

ShellResult runThroughShell(const std::string& command) {
  ShellResult r;
  FILE* pipe = popen(command.c_str(), "r");
  // When popen fails, status stays -1 with no output, which shellRan reads as not run.
  if (pipe == nullptr) return r;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  int st = pclose(pipe);
  if (st == -1)
    r.status = -1;
  else if (WIFEXITED(st))
    r.status = WEXITSTATUS(st);
  else
    r.status = 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
  return r;
}

ShellResult RealPlatform::shell(const std::string& command) { return runThroughShell(command); }

void RealPlatform::log(LogLevel level, const std::string& message) {
  syslog(level == LogLevel::Error ? LOG_ERR : LOG_INFO, "%s", message.c_str());
}

void RealPlatform::trace(const std::string& text) {
  fputs(text.c_str(), stderr);
  fflush(stderr);
}

void RealPlatform::sleepMs(int64_t ms) {
  if (ms <= 0) return;
  // 1500 ms becomes 1 s plus 500000000 ns.
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
  // nanosleep writes the time left back into ts, so an interrupted sleep resumes for only the
  // remainder.
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

int RealPlatform::setRealtime(pthread_t thread, int priority) {
  sched_param sp{};
  sp.sched_priority = priority;
  return pthread_setschedparam(thread, SCHED_RR, &sp);
}

bool RealPlatform::usbDevices(std::vector<UsbDevice>& out) {
  libusb_context* ctx = nullptr;
  // Each call creates and tears down its own libusb context. Devices whose descriptor cannot be
  // read are skipped, and out is appended to, not cleared.
  if (libusb_init(&ctx) < 0) return false;
  libusb_set_option(ctx, LIBUSB_OPTION_LOG_LEVEL, 3);
  libusb_device** list = nullptr;
  ssize_t n = libusb_get_device_list(ctx, &list);
  if (n < 0) {
    libusb_exit(ctx);
    return false;
  }
  for (ssize_t i = 0; i < n; ++i) {
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(list[i], &d) == 0) out.push_back({d.idVendor, d.idProduct});
  }
  libusb_free_device_list(list, 1);
  libusb_exit(ctx);
  return true;
}

}  // namespace plat
