/*
 * Runs the bench binary as a child process and pipes its standard error to a reader thread, which
 * appends it to a log under m_ and wakes waiters through grown_. running() or stop() reaps the
 * wait status once and keeps it in status_, so the pid is never waited on again.
 */
#include "support/bench_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

BenchProcess::BenchProcess(const std::vector<std::string>& options) {
  // Everything the child needs is made before the fork: it only redirects
  // and executes.
  std::vector<char*> argv{const_cast<char*>(HFAMP_BENCH_BIN)};
  for (const std::string& o : options) argv.push_back(const_cast<char*>(o.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  // On failure pid_ stays -1: there is no child and no reader, and stop() returns -1.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // The child keeps only the pipe's write end, as fd 2; the O_CLOEXEC originals close at exec.
    dup2(fds[1], 2);
    int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(devnull, 1);
    execv(HFAMP_BENCH_BIN, argv.data());
    _exit(127);
  }
  // The parent must drop its write end, or the reader would never see end of file once the bench
  // exits.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  reader_ = std::thread([this, fd = fds[0]] { readLog(fd); });
}

BenchProcess::~BenchProcess() { stop(SIGKILL); }

void BenchProcess::readLog(int fd) {
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) {
    std::lock_guard<std::mutex> lock(m_);
    log_.append(buf, size_t(n));
    grown_.notify_all();
  }
  close(fd);
  std::lock_guard<std::mutex> lock(m_);
  closed_ = true;
  grown_.notify_all();
}

std::string BenchProcess::log() const {
  std::lock_guard<std::mutex> lock(m_);
  return log_;
}

bool BenchProcess::awaitLog(const std::function<bool(const std::string&)>& condition,
                            std::chrono::milliseconds deadline) {
  std::unique_lock<std::mutex> lock(m_);
  // With no reader thread nothing can grow the log, so the current log is judged at once.
  if (!reader_.joinable()) return condition(log_);
  grown_.wait_for(lock, deadline, [&] { return condition(log_) || closed_; });
  return condition(log_);
}

bool BenchProcess::awaitLog(const std::string& text, size_t from) {
  return awaitLog(
      [&](const std::string& log) { return log.find(text, from) != std::string::npos; });
}

bool BenchProcess::running() {
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  status_ = r == pid_ ? status : -1;
  return false;
}

void BenchProcess::signal(int sig) {
  // Only a child not yet reaped is signalled, so the pid cannot name some other process.
  if (running()) kill(pid_, sig);
}

int BenchProcess::stop(int sig) {
  if (pid_ <= 0) return -1;
  if (!status_) {
    kill(pid_, sig);
    int status = 0;
    status_ = waitpid(pid_, &status, 0) == pid_ ? status : -1;
  }
  // The ended bench has closed its standard error: the log is whole.
  if (reader_.joinable()) reader_.join();
  return *status_;
}

}  // namespace testing_support
