// A scripted serial peer on a pseudo-terminal: the test's stand-in for a
// device at the other end of a serial line. It reads framed commands
// ("cc" CRC digits, text, ';'), records them, and answers each with what
// the script returns.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class PtyPeer {
 public:
  // Returns the bytes to write back for one received command text (CRC
  // digits removed, ';' kept); empty for no answer.
  using Script = std::function<std::string(const std::string& command)>;

  PtyPeer();
  ~PtyPeer();
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  bool ok() const { return master_ >= 0; }
  // The terminal's own device path.
  const std::string& devicePath() const { return device_; }
  // Makes `path` (a real path) a symbolic link to the terminal.
  bool linkAt(const std::string& path) const;

  void setScript(Script script);
  // Writes raw bytes to the line.
  void send(const std::string& bytes);

  // Frames a reply with its CRC digits, upper case as the board sends them
  // (or lower case).
  static std::string frame(const std::string& text, bool upperCase = true);

  // Command texts received so far, in order, and their CRC check results.
  std::vector<std::string> commands() const;
  std::vector<bool> crcOk() const;
  // Waits until `done` holds for the commands received, or the deadline
  // passes; returns whether it held.
  bool waitUntil(const std::function<bool(const std::vector<std::string>&)>& done,
                 std::chrono::milliseconds deadline = std::chrono::seconds(20)) const;
  bool waitForCount(size_t n, std::chrono::milliseconds deadline = std::chrono::seconds(20)) const;

 private:
  void readLoop();

  int master_ = -1;
  int slave_ = -1;  // kept open so the line never hangs up between users
  std::string device_;
  std::atomic<bool> stop_{false};
  mutable std::mutex m_;
  Script script_;
  std::vector<std::string> commands_;
  std::vector<bool> crcOk_;
  std::thread reader_;
};

}  // namespace testing_support
