/*
 * The simulated platform: it maps absolute paths under a bench root, answers shell commands from
 * registered prefix handlers, and runs the clock and timeouts scaled by `speed`. It keeps records
 * of commands, log lines, trace text and real-time requests, and the tests read them back through
 * the accessors. Logging goes to two append-mode files under root/var/log. All shared state sits
 * behind `m_`.
 */
#include "bench_platform.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

namespace sim {

namespace fs = std::filesystem;

// Makes the directories the controller's setup, devices, pictures, logs and mounts live in;
// existing ones are left.
void PrepareRoot(const std::string& root) {
  for (const char* d : {"opt/set", "opt/fonts", "dev", "pictures", "var/log", "mnt", "tmp"})
    fs::create_directories(fs::path(root) / d);
}

BenchPlatform::BenchPlatform(std::string root, double speed)
    : root_(fs::absolute(root).lexically_normal().string()), speed_(speed > 0 ? speed : 1.0) {
  if (!root_.empty() && root_.back() == '/') root_.pop_back();
  fs::create_directories(root_ + "/var/log");
  logFile_ = std::fopen((root_ + "/var/log/hfamp.log").c_str(), "a");
  commandFile_ = std::fopen((root_ + "/var/log/commands.log").c_str(), "a");
  // The board's own tools: /opt/set remounts always succeed here.
  answer("mount ", [](const std::string&) { return plat::ShellResult{0, ""}; });
}

BenchPlatform::~BenchPlatform() {
  if (logFile_ != nullptr) std::fclose(logFile_);
  if (commandFile_ != nullptr) std::fclose(commandFile_);
}

// With root "/r": "/dev/fb0" becomes "/r/dev/fb0", "/r/dev" stays as is, and "/rx" becomes "/r/rx"
// because the character after the root is not '/'. Relative paths are returned unchanged.
std::string BenchPlatform::path(const std::string& p) const {
  if (p.empty() || p[0] != '/') return p;
  if (p.compare(0, root_.size(), root_) == 0 &&
      (p.size() == root_.size() || p[root_.size()] == '/'))
    return p;  // already mapped
  return root_ + p;
}

// The newest answer whose prefix matches wins. A command with no answer succeeds with empty
// output. The handler is copied under the lock and run after it is released, so it may call the
// platform's locked methods.
plat::ShellResult BenchPlatform::shell(const std::string& command) {
  ShellAnswer handler;
  {
    std::lock_guard<std::mutex> lock(m_);
    if (!quiet_) commands_.push_back(command);
    if (commandFile_ != nullptr && !quiet_) {
      std::fprintf(commandFile_, "%s\n", command.c_str());
      std::fflush(commandFile_);
    }
    for (auto it = answers_.rbegin(); it != answers_.rend(); ++it)
      if (command.compare(0, it->first.size(), it->first) == 0) {
        handler = it->second;
        break;
      }
  }
  if (handler) return handler(command);
  return plat::ShellResult{0, ""};
}

void BenchPlatform::log(plat::LogLevel level, const std::string& message) {
  if (quiet_) return;
  // Only Error is marked as an error; every other level is logged as info.
  std::string line = std::string(level == plat::LogLevel::Error ? "error: " : "info: ") + message;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  std::lock_guard<std::mutex> lock(m_);
  logLines_.push_back(line);
  writeLogLine(line);
}

void BenchPlatform::markStart(const std::string& text) {
  if (quiet_) return;
  std::lock_guard<std::mutex> lock(m_);
  writeLogLine("---- " + text + " ----");
}

// Callers hold `m_`, so lines from different threads do not interleave in the file.
void BenchPlatform::writeLogLine(const std::string& line) {
  if (logFile_ == nullptr) return;
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The milliseconds within the second, e.g. 12345 ms since the epoch gives 345.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::fprintf(logFile_, "%s.%03d %s\n", stamp, static_cast<int>(ms.count()), line.c_str());
  std::fflush(logFile_);
}

void BenchPlatform::trace(const std::string& text) {
  if (quiet_) return;
  std::lock_guard<std::mutex> lock(m_);
  trace_ += text;
  if (traceToStderr_) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
  }
}

// At speed 2 a 100 ms sleep lasts 50 ms real time. The minimum of 1 µs keeps a very high speed
// from turning it into no sleep at all.
void BenchPlatform::sleepMs(int64_t ms) {
  if (ms <= 0) return;
  auto us = static_cast<int64_t>(static_cast<double>(ms) * 1000.0 / speed_);
  std::this_thread::sleep_for(std::chrono::microseconds(us > 0 ? us : 1));
}

// Bench time runs `speed` times faster than the steady clock since construction: at speed 2, one
// real second reads 2000 ms.
int64_t BenchPlatform::monotonicMs() {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                  start_)
                .count();
  return static_cast<int64_t>(static_cast<double>(us) * speed_ / 1000.0);
}

// The timeout is scaled like `sleepMs`. It returns 0 on timeout, a negative value on error, or
// else the returned events (which may be POLLHUP or POLLERR, not just POLLIN).
int BenchPlatform::waitReadable(int fd, int64_t ms) {
  auto us = static_cast<int64_t>(static_cast<double>(ms < 0 ? 0 : ms) * 1000.0 / speed_);
  struct timespec ts {};
  ts.tv_sec = us / 1000000;
  ts.tv_nsec = (us % 1000000) * 1000;
  struct pollfd p {};
  p.fd = fd;
  p.events = POLLIN;
  int n;
  do {
    n = ppoll(&p, 1, &ts, nullptr);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return n;
  return p.revents;
}

uint32_t BenchPlatform::listenAddress() const { return INADDR_LOOPBACK; }

int BenchPlatform::setRealtime(pthread_t, int priority) {
  // Recorded, not applied: a runaway real-time thread would freeze the
  // developer's machine.
  std::lock_guard<std::mutex> lock(m_);
  realtime_.push_back(priority);
  return 0;
}

bool BenchPlatform::usbDevices(std::vector<plat::UsbDevice>& out) {
  std::lock_guard<std::mutex> lock(m_);
  out = usb_;
  return true;
}

// Answers are never removed; a new one for the same prefix overrides the older.
void BenchPlatform::answer(const std::string& prefix, ShellAnswer a) {
  std::lock_guard<std::mutex> lock(m_);
  answers_.emplace_back(prefix, std::move(a));
}

void BenchPlatform::setUsbDevices(std::vector<plat::UsbDevice> devices) {
  std::lock_guard<std::mutex> lock(m_);
  usb_ = std::move(devices);
}

std::vector<std::string> BenchPlatform::commands() const {
  std::lock_guard<std::mutex> lock(m_);
  return commands_;
}

std::vector<std::string> BenchPlatform::logLines() const {
  std::lock_guard<std::mutex> lock(m_);
  return logLines_;
}

std::string BenchPlatform::traceText() const {
  std::lock_guard<std::mutex> lock(m_);
  return trace_;
}

std::vector<int> BenchPlatform::realtimeRequests() const {
  std::lock_guard<std::mutex> lock(m_);
  return realtime_;
}

}  // namespace sim
