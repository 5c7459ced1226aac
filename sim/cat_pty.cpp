/*
 * Runs a simulated serial device on a pseudo-terminal with a reader thread. start opens the pair
 * and an eventfd, and run polls both, handing bytes to received() on that thread. send may be
 * called from any thread and writes under writeMutex_. hangUp stops the thread and closes both
 * terminal ends. stop also removes the symlink if it still points at this terminal, then closes
 * the eventfd.
 */
#include "cat_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace sim {

namespace {
void setError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}
}  // namespace

CatPty::~CatPty() { stop(); }

bool CatPty::start(std::string* error) {
  if (thread_.joinable()) return true;
  char name[128] = {};
  termios raw{};
  cfmakeraw(&raw);
  // The raw settings are applied as the pair opens, so bytes pass through unchanged.
  if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
    setError(error, std::string("openpty: ") + std::strerror(errno));
    return false;
  }
  slaveName_ = name;
  int flags = fcntl(master_, F_GETFL);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // The master is non-blocking so that read in run and write in send return EAGAIN instead of
  // stalling. Any failure here undoes the whole open through closeAll.
  if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0 || wake_ < 0) {
    setError(error, std::string("CAT line setup: ") + std::strerror(errno));
    closeAll();
    return false;
  }
  stopping_ = false;
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "sim-cat");
    run();
  });
  return true;
}

void CatPty::hangUp() {
  stopping_ = true;
  if (wake_ >= 0) {
    uint64_t one = 1;
    // Writing 1 makes the eventfd readable, which ends run's poll. The result is ignored.
    ssize_t n = write(wake_, &one, sizeof one);
    (void)n;
  }
  // The join comes before the close. writeMutex_ makes a send in progress finish before its
  // descriptor goes.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(writeMutex_);
  for (int* fd : {&master_, &slave_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void CatPty::stop() {
  hangUp();
  if (!link_.empty()) {
    char target[256];
    // readlink does not terminate the text, so its length n is used. The link is removed only if
    // it still names this terminal.
    ssize_t n = readlink(link_.c_str(), target, sizeof target - 1);
    if (n > 0 && slaveName_ == std::string(target, static_cast<size_t>(n))) unlink(link_.c_str());
    link_.clear();
  }
  closeAll();
}

void CatPty::closeAll() {
  std::lock_guard<std::mutex> lock(writeMutex_);
  for (int* fd : {&master_, &slave_, &wake_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

bool CatPty::linkAt(const std::string& path, std::string* error) {
  if (slaveName_.empty()) {
    setError(error, "the device is not started");
    return false;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    char target[256];
    ssize_t n = S_ISLNK(st.st_mode) ? readlink(path.c_str(), target, sizeof target - 1) : -1;
    std::string to = n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
    struct stat tst {};
    // Only a link into /dev/pts/ whose target no longer exists is replaced: stat follows the link
    // and fails. A regular file, or a live link, is refused.
    if (to.compare(0, 9, "/dev/pts/") != 0 || stat(path.c_str(), &tst) == 0) {
      setError(error, path + " exists; not replaced");
      return false;
    }
    unlink(path.c_str());
  }
  if (symlink(slaveName_.c_str(), path.c_str()) != 0) {
    setError(error, "symlink " + path + ": " + std::strerror(errno));
    return false;
  }
  link_ = path;
  return true;
}

void CatPty::send(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(writeMutex_);
  size_t done = 0;
  // The loop also stops once hangUp has set master_ to -1.
  while (master_ >= 0 && done < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p = {master_, POLLOUT, 0};
      // When the terminal buffer is full, this waits up to 50 ms for room and retries. The lock is
      // held meanwhile, so other senders wait too.
      poll(&p, 1, 50);
      continue;
    }
    // A zero write or another error abandons the rest of the bytes.
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void CatPty::run() {
  char buf[256];
  while (!stopping_) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
    int n = poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (stopping_ || (fds[1].revents & POLLIN) != 0) break;
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    ssize_t got = read(master_, buf, sizeof buf);
    if (got > 0) {
      // received runs on this thread, so derived devices see their bytes in order without locking.
      received(buf, static_cast<size_t>(got));
    } else if (got < 0 && errno != EAGAIN && errno != EINTR) {
      // Nobody has the line open: wait for the stop signal a moment instead
      // of spinning.
      pollfd w = {wake_, POLLIN, 0};
      poll(&w, 1, 50);
    }
  }
}

}  // namespace sim
