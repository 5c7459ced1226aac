// hfamp-remote as a child process in its headless form, as a script runs
// it: commands written to its standard input, its status lines read from
// its standard output, the pass phrase in its environment.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class RemoteProcess {
 public:
  // Starts hfamp-remote with `options` and HFAMP_PASSPHRASE=`passphrase`.
  RemoteProcess(const std::vector<std::string>& options, const std::string& passphrase);
  ~RemoteProcess();
  RemoteProcess(const RemoteProcess&) = delete;
  RemoteProcess& operator=(const RemoteProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Writes one command line.
  bool command(const std::string& line);
  // Its standard output and standard error so far.
  std::string output() const;
  std::string errors() const;
  // Waits until a line of the output at or after line `from` holds
  // `check`; the line's number, or -1 after `deadline`.
  int awaitLine(const std::function<bool(const std::string&)>& check, size_t from = 0,
                std::chrono::milliseconds deadline = std::chrono::seconds(60));
  int awaitLine(const std::string& start, size_t from = 0,
                std::chrono::milliseconds deadline = std::chrono::seconds(60));
  std::string line(size_t n) const;
  size_t lines() const;
  void signal(int sig);
  // Closes its input and waits for it to end; its exit status.
  int stop();

 private:
  void read(int fd, bool out);

  pid_t pid_ = -1;
  int in_ = -1;
  std::thread outReader_, errReader_;
  mutable std::mutex m_;
  std::condition_variable grown_;
  std::vector<std::string> lines_;
  std::string partial_, errors_;
  bool ended_ = false;
};

}  // namespace testing_support
