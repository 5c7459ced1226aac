// The controller's end of the amplifier line, for tests: opens the terminal
// the board simulator serves, frames commands and reads replies up to ';'.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "board/board_frame.h"
#include "board/board_simulator.h"

namespace testing_support {

class BoardClient {
 public:
  explicit BoardClient(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd_ >= 0) sim::ConfigureBoardLine(fd_);
  }
  ~BoardClient() {
    if (fd_ >= 0) close(fd_);
  }
  BoardClient(const BoardClient&) = delete;
  BoardClient& operator=(const BoardClient&) = delete;

  bool ok() const { return fd_ >= 0; }

  bool writeRaw(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  bool send(const std::string& text) { return writeRaw(sim::FrameCommand(text)); }

  // Every byte up to and including the next ';'; empty after a generous
  // deadline with no complete reply (the bytes read so far stay pending).
  std::string readReply(std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
      size_t semi = pending_.find(';');
      if (semi != std::string::npos) {
        std::string reply = pending_.substr(0, semi + 1);
        pending_.erase(0, semi + 1);
        return reply;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[256];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n > 0) pending_.append(buf, static_cast<size_t>(n));
    }
  }

  // Sends a command and returns the whole reply frame.
  std::string ask(const std::string& text) {
    if (!send(text)) return "";
    return readReply();
  }

 private:
  int fd_ = -1;
  std::string pending_;
};

}  // namespace testing_support
