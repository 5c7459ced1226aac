// The remote server's frame reader over arbitrary bytes after the handshake,
// each frame then routed as the server does (login first, then by form and
// tag, with the echoes written to a socket). Nothing may read or write out
// of a buffer, hang, or leave the socket-write lock held.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/works.h"
#include "fuzz_support.h"
#include "remote/frame_reader.h"
#include "remote/frame_router.h"
#include "stand_in_services.h"

namespace {

class MemoryBytes : public ClientBytes {
 public:
  MemoryBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool readExact(uint8_t* p, int n, int& error) override {
    if (n < 0 || static_cast<size_t>(n) > size_ - at_) {
      error = 0;
      return false;
    }
    std::memcpy(p, data_ + at_, static_cast<size_t>(n));
    at_ += static_cast<size_t>(n);
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void drain(int fd) {
  char buf[4096];
  while (read(fd, buf, sizeof buf) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Root();
  static Works* works = [] {
    auto* w = new Works(sim::StandInServices());
    InitGlobalVar(*w);
    copyText(w->remote.Passphrase, "fuzz");
    return w;
  }();
  Works& w = *works;
  if (size > 65536) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  w.remote.wsClientFD = fds[0];
  w.remote.wsConnected = 0;
  w.remote.refusedInRow = 0;
  w.remote.nextLoginAtMs = 0;
  // No ports: the CAT and EXT IO text is dropped.
  w.trx.catFD = -1;
  w.trx.serFD = -1;

  MemoryBytes in(data, size);
  ClientSession session;
  copyText(session.peer, "fuzz");
  session.loginDeadlineMs = INT64_MAX;
  static ClientFrame frame;
  for (int guard = 0; guard < 10000; ++guard) {
    if (ReadClientFrame(in, frame) != FrameRead::kFrame) break;
    if (frame.payload < 0 || frame.length < 0 || frame.payload + frame.length > kFrameBufferSize)
      __builtin_trap();
    if (!RouteClientFrame(w, session, frame)) break;
    drain(fds[1]);
  }
  if (!w.remote.wsMutex.try_lock()) std::abort();
  w.remote.wsMutex.unlock();
  w.remote.wsConnected = 0;
  close(fds[0]);
  close(fds[1]);
  volatile int sink = w.remote.remoteCmd[0] + w.remote.bufferingRatio;
  (void)sink;
  return 0;
}
