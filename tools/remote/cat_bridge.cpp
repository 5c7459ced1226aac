/*
 * Relays CAT text between a pseudo-terminal and the amplifier session. start opens the pty and
 * runs run on its own thread, which reads what the program writes, cuts it into commands and hands
 * each to send_, counting sent and dropped. reply writes answers back into the same pty, and stop
 * (also called by the destructor) joins the thread.
 */
#include "cat_bridge.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame_codec.h"

namespace remote_client {

namespace {
// A program that writes without ever ending a command gets its bytes sent
// in pieces of what one frame holds.
constexpr size_t kPendingMax = kShortDataMax;
}  // namespace

CatBridge::CatBridge(std::function<bool(const std::string&)> send) : send_(std::move(send)) {}

CatBridge::~CatBridge() { stop(); }

bool CatBridge::start(const std::string& link, std::string& why) {
  if (!pty_.open(link, why)) return false;
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
  return true;
}

void CatBridge::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

std::vector<std::string> CatBridge::Commands(std::string& pending) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t i = 0; i < pending.size(); ++i) {
    const char c = pending[i];
    // For FA;IF; followed by a newline and FB, this yields FA; and IF;, sends nothing for the
    // newline and leaves FB pending.
    if (c == ';') {
      out.push_back(pending.substr(from, i + 1 - from));
      from = i + 1;
    } else if (c == '\n' || c == '\r') {
      // A line end closes a command that has no ';' and is not part of it; an empty piece, such as
      // the \n of \r\n, sends nothing.
      if (i > from) out.push_back(pending.substr(from, i - from));
      from = i + 1;
    }
  }
  pending.erase(0, from);
  // A remainder of kPendingMax bytes or more with no terminator goes out in pieces, so pending
  // stays bounded.
  while (pending.size() >= kPendingMax) {
    out.push_back(pending.substr(0, kPendingMax));
    pending.erase(0, kPendingMax);
  }
  return out;
}

void CatBridge::run() {
  std::string pending;
  while (!stopping_) {
    pollfd p{pty_.masterFd(), POLLIN, 0};
    // The 100 ms timeout lets the loop see stopping_ even when the program writes nothing.
    int r = poll(&p, 1, 100);
    if (r <= 0) continue;
    char buf[512];
    ssize_t n = ::read(pty_.masterFd(), buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // End of file or a lasting read error ends the thread; nothing written after that is
    // forwarded.
    if (n <= 0) {
      std::fprintf(stderr, "hfamp-remote: the CAT port %s failed: %s\n", pty_.name().c_str(),
                   n < 0 ? std::strerror(errno) : "closed");
      return;
    }
    pending.append(buf, static_cast<size_t>(n));
    for (const std::string& command : Commands(pending)) {
      if (send_(command))
        ++sent_;
      else
        ++dropped_;
    }
  }
}

void CatBridge::reply(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(pty_.masterFd(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Any other failure drops the unwritten rest of the reply.
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace remote_client
