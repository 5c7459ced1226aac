/*
 * Opens a raw pseudo-terminal whose master end a reader thread polls. The reader splits the input
 * at ';' into framed commands, checks each against its CRC, answers it through the current script
 * and then records it. commands_, crcOk_ and script_ are shared with the test thread under m_.
 */
#include "support/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "amplink/crc8.h"

namespace testing_support {

PtyPeer::PtyPeer() {
  char name[256] = {};
  struct termios raw {};
  // Raw mode means no echo or line editing, so bytes pass through unchanged.
  cfmakeraw(&raw);
  if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
    master_ = slave_ = -1;
    // ok() is then false and no reader runs.
    return;
  }
  device_ = name;
  reader_ = std::thread([this] { readLoop(); });
}

PtyPeer::~PtyPeer() {
  stop_ = true;
  // The reader polls in 20 ms steps, so it notices stop_ soon; the descriptors close only after it
  // has ended.
  if (reader_.joinable()) reader_.join();
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

bool PtyPeer::linkAt(const std::string& path) const {
  // Removing whatever is at path first keeps symlink from failing on an existing entry.
  unlink(path.c_str());
  return symlink(device_.c_str(), path.c_str()) == 0;
}

void PtyPeer::setScript(Script script) {
  std::lock_guard<std::mutex> lock(m_);
  script_ = std::move(script);
}

void PtyPeer::send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // On a write error the rest of the bytes are dropped silently.
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string PtyPeer::frame(const std::string& text, bool upperCase) {
  char crc[3];
  // The 3-byte buffer holds two hex digits and the terminator: frame("AB1;") gives the two CRC
  // digits followed by "AB1;".
  std::snprintf(crc, sizeof crc, upperCase ? "%02X" : "%02x",
                Sys_Crc8Calculation(text.data(), text.size()));
  return std::string(crc) + text;
}

std::vector<std::string> PtyPeer::commands() const {
  std::lock_guard<std::mutex> lock(m_);
  return commands_;
}

std::vector<bool> PtyPeer::crcOk() const {
  std::lock_guard<std::mutex> lock(m_);
  return crcOk_;
}

bool PtyPeer::waitUntil(const std::function<bool(const std::vector<std::string>&)>& done,
                        std::chrono::milliseconds deadline) const {
  auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (done(commands())) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool PtyPeer::waitForCount(size_t n, std::chrono::milliseconds deadline) const {
  return waitUntil([n](const std::vector<std::string>& c) { return c.size() >= n; }, deadline);
}

void PtyPeer::readLoop() {
  std::string pending;
  while (!stop_) {
    struct pollfd p {};
    p.fd = master_;
    p.events = POLLIN;
    if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
    char buf[256];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) continue;
    pending.append(buf, static_cast<size_t>(n));
    size_t end;
    while ((end = pending.find(';')) != std::string::npos) {
      std::string framed = pending.substr(0, end + 1);
      pending.erase(0, end + 1);
      // A frame shorter than two bytes is kept whole and counted as a bad CRC.
      std::string text = framed.size() >= 2 ? framed.substr(2) : framed;
      char crc[3];
      std::snprintf(crc, sizeof crc, "%02x", Sys_Crc8Calculation(text.data(), text.size()));
      // Only lower-case digits match here, so an upper-case CRC counts as bad.
      bool good = framed.size() >= 2 && framed.compare(0, 2, crc) == 0;
      Script script;
      {
        std::lock_guard<std::mutex> lock(m_);
        // The script is copied so it runs without the lock held, and setScript can proceed
        // meanwhile.
        script = script_;
      }
      std::string answer = script ? script(text) : std::string();
      // Record after answering: a test that sees the command also sees the
      // answer on its way.
      if (!answer.empty()) send(answer);
      std::lock_guard<std::mutex> lock(m_);
      commands_.push_back(text);
      crcOk_.push_back(good);
    }
  }
}

}  // namespace testing_support
