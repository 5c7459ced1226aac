// The platform of the bench: the amplifier's file system under a root
// folder, shell commands recorded and answered by the simulation, the system
// log in a file (each line time-stamped there, as the board's syslog does),
// a clock that may run faster.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace sim {

class BenchPlatform : public plat::Platform {
 public:
  // `root` must exist; `speed` divides every sleep (1 = real time).
  explicit BenchPlatform(std::string root, double speed = 1.0);
  ~BenchPlatform() override;

  std::string path(const std::string& p) const override;
  plat::ShellResult shell(const std::string& command) override;
  void log(plat::LogLevel level, const std::string& message) override;
  void trace(const std::string& text) override;
  void sleepMs(int64_t ms) override;
  // The clock and the waits run `speed` times faster, like the sleeps.
  int64_t monotonicMs() override;
  int waitReadable(int fd, int64_t ms) override;
  // The remote server answers on 127.0.0.1 only.
  uint32_t listenAddress() const override;
  int setRealtime(pthread_t thread, int priority) override;
  bool usbDevices(std::vector<plat::UsbDevice>& out) override;

  // A command whose text starts with `prefix` is answered by `answer`.
  // Unknown commands answer status 0 with no output.
  using ShellAnswer = std::function<plat::ShellResult(const std::string& command)>;
  void answer(const std::string& prefix, ShellAnswer answer);

  // A line of the bench's own in the system log file: where a run starts.
  void markStart(const std::string& text);

  void setUsbDevices(std::vector<plat::UsbDevice> devices);
  void setTraceToStderr(bool on) { traceToStderr_ = on; }
  // Keeps no log, trace or command record at all (for fuzzing).
  void setQuiet(bool on) { quiet_ = on; }

  const std::string& root() const { return root_; }
  std::vector<std::string> commands() const;
  std::vector<std::string> logLines() const;
  std::string traceText() const;
  // Real-time requests: thread name number and priority asked for.
  std::vector<int> realtimeRequests() const;

 private:
  std::string root_;
  double speed_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  bool traceToStderr_ = true;
  bool quiet_ = false;
  mutable std::mutex m_;
  std::vector<std::pair<std::string, ShellAnswer>> answers_;
  std::vector<plat::UsbDevice> usb_;
  std::vector<std::string> commands_;
  std::vector<std::string> logLines_;
  std::string trace_;
  std::vector<int> realtime_;
  // Writes `line` to the log file after the wall-clock time; under m_.
  void writeLogLine(const std::string& line);
  FILE* logFile_ = nullptr;
  FILE* commandFile_ = nullptr;
};

// Creates the folders the controller expects under `root`.
void PrepareRoot(const std::string& root);

}  // namespace sim
