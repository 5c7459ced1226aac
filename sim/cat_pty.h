// A simulated serial device of the CAT links on a pseudo-terminal: the
// controller opens the terminal side (through a symlink at its device
// path); the device's thread holds the other side and handles what arrives.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace sim {

class CatPty {
 public:
  CatPty() = default;
  virtual ~CatPty();
  CatPty(const CatPty&) = delete;
  CatPty& operator=(const CatPty&) = delete;

  // Opens the terminal raw and starts the thread; false with a message.
  bool start(std::string* error = nullptr);
  // Ends the thread, closes the terminal and removes the symlink if it is
  // still ours. Safe to call twice. A derived device calls it first in its
  // destructor.
  void stop();
  // Puts a symlink to the terminal at `path`, replacing only a dangling
  // link into /dev/pts left by an earlier run.
  bool linkAt(const std::string& path, std::string* error = nullptr);
  // The terminal device the controller opens, e.g. /dev/pts/7.
  const std::string& devicePath() const { return slaveName_; }
  // The device goes away as an unplugged USB adapter does: its side of the
  // terminal closes and the controller's side hangs up.
  void hangUp();
  // Writes bytes to the controller now.
  void send(const std::string& bytes);

 protected:
  // Bytes from the controller, on the device's thread.
  virtual void received(const char* bytes, size_t count) = 0;

 private:
  void run();
  void closeAll();

  int master_ = -1;
  int slave_ = -1;  // held open so the line never hangs up between users
  int wake_ = -1;
  std::string slaveName_;
  std::string link_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex writeMutex_;
};

}  // namespace sim
