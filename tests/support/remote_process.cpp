/*
 * Runs the remote program as a child on three pipes and gathers what it prints. The constructor
 * forks and execs it, then starts one reader thread for each output pipe. Both threads fill the
 * shared state under m_ and wake waiters through grown_. Standard output is cut into lines, while
 * standard error is kept whole. stop closes the input, reaps the child and then joins the readers.
 */
#include "support/remote_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace testing_support {

RemoteProcess::RemoteProcess(const std::vector<std::string>& options,
                             const std::string& passphrase) {
  // The argv pointers point into `options` and the macro's string, so those must outlive the
  // execve below.
  std::vector<char*> argv{const_cast<char*>(HFAMP_REMOTE_BIN)};
  for (const std::string& o : options) argv.push_back(const_cast<char*>(o.c_str()));
  argv.push_back(nullptr);
  const std::string pass = "HFAMP_PASSPHRASE=" + passphrase;
  std::vector<char*> env;
  // Any inherited pass phrase is dropped, so the child sees only the given one.
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("HFAMP_PASSPHRASE=", 0) != 0) env.push_back(*e);
  env.push_back(const_cast<char*>(pass.c_str()));
  env.push_back(nullptr);
  int in[2], out[2], err[2];
  // Every pipe end closes at exec except the three copied by dup2, since dup2 clears that flag on
  // its copies.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execve(HFAMP_REMOTE_BIN, argv.data(), env.data());
    // Reached only when execve failed; 127 is then the status stop returns.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  outReader_ = std::thread([this, fd = out[0]] { read(fd, true); });
  errReader_ = std::thread([this, fd = err[0]] { read(fd, false); });
}

RemoteProcess::~RemoteProcess() {
  // Killing first lets stop's waitpid return even when the child ignores a closed input.
  signal(SIGKILL);
  stop();
}

void RemoteProcess::read(int fd, bool out) {
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) {
    std::lock_guard<std::mutex> lock(m_);
    if (!out) {
      errors_.append(buf, static_cast<size_t>(n));
      continue;
    }
    partial_.append(buf, static_cast<size_t>(n));
    size_t nl;
    // A chunk may hold several lines or part of one: "ab\ncd" adds "ab" and leaves "cd" in
    // partial_ until its newline comes.
    while ((nl = partial_.find('\n')) != std::string::npos) {
      lines_.push_back(partial_.substr(0, nl));
      partial_.erase(0, nl + 1);
    }
    grown_.notify_all();
  }
  close(fd);
  std::lock_guard<std::mutex> lock(m_);
  // Only the end of standard output ends a wait in awaitLine.
  if (out) ended_ = true;
  grown_.notify_all();
}

bool RemoteProcess::command(const std::string& line) {
  const std::string text = line + "\n";
  // A short write counts as failure, and after stop every command returns false.
  return in_ >= 0 && ::write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string RemoteProcess::output() const {
  std::lock_guard<std::mutex> lock(m_);
  std::string all;
  for (const std::string& l : lines_) all += l + "\n";
  return all;
}

std::string RemoteProcess::errors() const {
  std::lock_guard<std::mutex> lock(m_);
  return errors_;
}

std::string RemoteProcess::line(size_t n) const {
  std::lock_guard<std::mutex> lock(m_);
  return n < lines_.size() ? lines_[n] : std::string();
}

size_t RemoteProcess::lines() const {
  std::lock_guard<std::mutex> lock(m_);
  return lines_.size();
}

int RemoteProcess::awaitLine(const std::function<bool(const std::string&)>& check, size_t from,
                             std::chrono::milliseconds deadline) {
  std::unique_lock<std::mutex> lock(m_);
  int found = -1;
  auto scan = [&] {
    for (size_t i = from; i < lines_.size(); ++i)
      if (check(lines_[i])) {
        found = static_cast<int>(i);
        return true;
      }
    return ended_;
  };
  // The predicate runs under the lock before the first wait and after each wake; found stays -1
  // when the output ended or the deadline passed without a match.
  grown_.wait_for(lock, deadline, scan);
  return found;
}

int RemoteProcess::awaitLine(const std::string& start, size_t from,
                             std::chrono::milliseconds deadline) {
  return awaitLine([&](const std::string& l) { return l.rfind(start, 0) == 0; }, from, deadline);
}

void RemoteProcess::signal(int sig) {
  if (pid_ > 0) kill(pid_, sig);
}

int RemoteProcess::stop() {
  if (in_ >= 0) {
    close(in_);
    in_ = -1;
  }
  int status = -1;
  if (pid_ > 0) {
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
  return status;
}

}  // namespace testing_support
