// The CAT port on the operator's PC: what a logging or rig-control program
// writes into the pseudo-terminal goes to the amplifier as "CA" frames, one
// CAT command (up to and including its ';', or a line) each, and the
// transceiver's replies that come back in "CA" frames are written into it.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pc_seam.h"

namespace remote_client {

class CatBridge {
 public:
  // `send` takes one command and says whether it went.
  explicit CatBridge(std::function<bool(const std::string&)> send);
  ~CatBridge();
  CatBridge(const CatBridge&) = delete;
  CatBridge& operator=(const CatBridge&) = delete;

  bool start(const std::string& link, std::string& why);
  void stop();
  const std::string& name() const { return pty_.name(); }
  // A reply from the amplifier, into the pseudo-terminal.
  void reply(const std::string& text);
  // Commands sent and dropped (no amplifier, or too long).
  uint64_t sent() const { return sent_; }
  uint64_t dropped() const { return dropped_; }

  // Cuts `pending` into commands: each ends in ';' or a line end (not
  // sent); returns them and leaves the rest in `pending`.
  static std::vector<std::string> Commands(std::string& pending);

 private:
  void run();

  std::function<bool(const std::string&)> send_;
  CatPty pty_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<uint64_t> sent_{0}, dropped_{0};
};

}  // namespace remote_client
