// The simulator's end of a pseudo-terminal: the controller opens the
// terminal (directly or through a symlink at its device path), the
// simulator reads and writes the other side without blocking, and a wake
// descriptor ends its waits when it stops.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace sim {

class PtyEndpoint {
 public:
  PtyEndpoint() = default;
  ~PtyEndpoint() { close(); }
  PtyEndpoint(const PtyEndpoint&) = delete;
  PtyEndpoint& operator=(const PtyEndpoint&) = delete;

  // Opens the terminal with the amplifier line's raw settings (until the
  // controller sets its own); false with a message naming `what`.
  bool open(const std::string& what, std::string* error);
  // Ends a wait on wakeFd(); the simulator's thread then stops.
  void wake();
  // Removes the symlink if it is still ours and closes everything.
  void close();

  // Puts a symlink to the terminal at `path`. Never replaces an existing
  // file, except a dangling link into /dev/pts left by an earlier run.
  bool linkAt(const std::string& path, std::string* error);

  // Writes all bytes, waiting for room while the reader is slow, until
  // `stopping` is set.
  void writeAll(const std::string& bytes, const std::atomic<bool>& stopping);

  int master() const { return master_; }
  int wakeFd() const { return wake_; }
  // The terminal device the controller opens, e.g. /dev/pts/7.
  const std::string& device() const { return device_; }

 private:
  int master_ = -1;
  int slave_ = -1;  // kept open so the line never hangs up between users
  int wake_ = -1;
  std::string device_;
  std::string link_;
  std::mutex writeMutex_;
};

}  // namespace sim
