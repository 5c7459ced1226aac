/*
 * Sets up and tears down the simulator's pseudo-terminal. open() creates the pair, applies the
 * board line settings to the slave, makes the master non-blocking and creates an eventfd for
 * waking waits, and undoes everything if any step fails. linkAt and close manage one symlink to
 * the slave device. writeAll pushes a reply through the master, polling while the master is full.
 */
#include "pty_endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/board_simulator.h"

namespace sim {

namespace {

bool fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

}  // namespace

bool PtyEndpoint::open(const std::string& what, std::string* error) {
  char name[128] = {};
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
    return fail(error, std::string("openpty: ") + std::strerror(errno));
  device_ = name;
  int rc = ConfigureBoardLine(slave_);
  int flags = fcntl(master_, F_GETFL);
  // rc keeps the first error code, so each later step is skipped once one has failed.
  if (rc == 0 && (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0)) rc = errno;
  wake_ = rc == 0 ? eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
  if (rc == 0 && wake_ < 0) rc = errno;
  if (rc != 0) {
    // close() also handles a partly opened pair, since it skips descriptors that are still -1.
    close();
    return fail(error, what + " line setup: " + std::strerror(rc));
  }
  return true;
}

void PtyEndpoint::wake() {
  if (wake_ < 0) return;
  uint64_t one = 1;
  ssize_t n = write(wake_, &one, sizeof one);
  (void)n;
}

void PtyEndpoint::close() {
  if (!link_.empty()) {
    char target[256];
    ssize_t n = readlink(link_.c_str(), target, sizeof target - 1);
    // The link is removed only if it still points at this terminal, so a link placed there by
    // someone else is left alone.
    if (n > 0 && device_ == std::string(target, static_cast<size_t>(n))) unlink(link_.c_str());
    link_.clear();
  }
  for (int* fd : {&master_, &slave_, &wake_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

bool PtyEndpoint::linkAt(const std::string& path, std::string* error) {
  if (device_.empty()) return fail(error, "the simulator is not started");
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    char target[256];
    ssize_t n = S_ISLNK(st.st_mode) ? readlink(path.c_str(), target, sizeof target - 1) : -1;
    std::string to = n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
    struct stat tst {};
    // A link counts as stale only if it points into /dev/pts and following it fails.
    bool staleLink = to.compare(0, 9, "/dev/pts/") == 0 && stat(path.c_str(), &tst) != 0;
    if (!staleLink) return fail(error, path + " exists; not replaced");
    unlink(path.c_str());
  }
  if (symlink(device_.c_str(), path.c_str()) != 0)
    return fail(error, "symlink " + path + ": " + std::strerror(errno));
  link_ = path;
  return true;
}

void PtyEndpoint::writeAll(const std::string& bytes, const std::atomic<bool>& stopping) {
  std::lock_guard<std::mutex> lock(writeMutex_);
  size_t done = 0;
  // Bytes not yet written are dropped once stopping is set or the master is closed.
  while (done < bytes.size() && !stopping && master_ >= 0) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The controller is not reading: wait for room, or for the stop.
      pollfd fds[2] = {{master_, POLLOUT, 0}, {wake_, POLLIN, 0}};
      // The wake descriptor ends the wait early, and the 100 ms cap makes the loop recheck
      // stopping even without a wake.
      poll(fds, 2, 100);
    } else {
      // Any other error, or a write of zero bytes, ends the loop with the rest unsent.
      break;
    }
  }
}

}  // namespace sim
