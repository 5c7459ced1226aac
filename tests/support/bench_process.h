// hfamp-bench as a child process, as an operator runs it: started with
// options, its standard error collected, stopped with a signal.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class BenchProcess {
 public:
  // Starts the bench with `options` (its standard output goes to
  // /dev/null).
  explicit BenchProcess(const std::vector<std::string>& options);
  // A bench still running is killed.
  ~BenchProcess();
  BenchProcess(const BenchProcess&) = delete;
  BenchProcess& operator=(const BenchProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Its standard error so far.
  std::string log() const;
  // Waits until `condition` holds for the standard error so far, the bench
  // has closed it (ended) or `deadline` has passed; returns whether it held.
  bool awaitLog(const std::function<bool(const std::string& log)>& condition,
                std::chrono::milliseconds deadline = std::chrono::seconds(60));
  // Waits until `text` shows at or after offset `from` of the standard error.
  bool awaitLog(const std::string& text, size_t from = 0);
  // Whether the bench has not ended yet.
  bool running();
  void signal(int sig);
  // Sends `sig` (unless the bench has ended) and waits for the bench to end
  // and its standard error to close; returns its wait status.
  int stop(int sig);

 private:
  void readLog(int fd);

  pid_t pid_ = -1;
  std::optional<int> status_;  // once reaped
  std::thread reader_;
  mutable std::mutex m_;
  std::condition_variable grown_;
  std::string log_;
  bool closed_ = false;
};

}  // namespace testing_support
