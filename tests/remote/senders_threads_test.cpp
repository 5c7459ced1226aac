// Senders on several threads at once write whole frames only: the client
// reads every frame back in one piece, each as its thread made it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/works.h"
#include "remote/senders.h"
#include "support/fresh_works.h"

namespace {

class ConcurrentSenders : public testing_support::FreshWorks, public testing::Test {};

TEST_F(ConcurrentSenders, NoTornFrameOnTheSocket) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // Unlike the single-thread test, both ends stay blocking here.
  w.remote.wsClientFD = fds[0];
  w.remote.wsConnected = 1;
  constexpr int kRounds = 200;

  std::atomic<bool> done{false};
  std::string wire;
  // The reader drains the socket while the senders run. It returns only when a 50 ms poll finds
  // nothing after done is set, so bytes still in flight are read first.
  std::thread reader([&] {
    char buf[8192];
    for (;;) {
      pollfd p{fds[1], POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) {
        if (done) return;
        continue;
      }
      ssize_t n = read(fds[1], buf, sizeof buf);
      if (n <= 0) return;
      wire.append(buf, static_cast<size_t>(n));
    }
  });

  // Each thread fills its frames with its own byte.
  std::vector<std::thread> senders;
  senders.emplace_back([&] {
    const std::string d(100, 'P');
    for (int i = 0; i < kRounds; ++i)
      sendWebSockSerParFrame(w, reinterpret_cast<const uint8_t*>(d.data()), 100);
  });
  senders.emplace_back([&] {
    const std::string d(58, 'S');
    for (int i = 0; i < kRounds; ++i) sendWebSockStatusFrame(w, d.data(), 58);
  });
  senders.emplace_back([&] {
    const std::string d = std::string(40, 'C') + ";";
    for (int i = 0; i < kRounds; ++i) sendWebSockCatFrame(w, d.data(), 41);
  });
  senders.emplace_back([&] {
    // 1706 bytes make four spectrum frames per call, so a quarter of the rounds still gives 200
    // frames.
    const std::string d(1706, 'X');
    for (int i = 0; i < kRounds / 4; ++i)
      sendWebSockSerSpectrFrame(w, reinterpret_cast<const uint8_t*>(d.data()), 1706);
  });
  senders.emplace_back([&] {
    const uint8_t echo[8] = {'H', 'H', 'H', 'H', 'H', 'H', 'H', 'H'};
    for (int i = 0; i < kRounds; ++i) sendWebSockHebFrame(w, echo, 8);
  });
  for (auto& t : senders) t.join();
  // done is raised only after every sender has joined, so the reader's final empty poll means
  // nothing more is coming.
  done = true;
  reader.join();
  close(fds[0]);
  close(fds[1]);

  // Walk the stream frame by frame.
  size_t at = 0, frames = 0;
  while (at < wire.size()) {
    // Every frame must begin with 0x82; bytes from two frames interleaved would break this or give
    // an unknown tag.
    ASSERT_EQ(static_cast<uint8_t>(wire[at]), 0x82) << "at " << at;
    const uint8_t b1 = static_cast<uint8_t>(wire[at + 1]);
    size_t header = 2, length = b1;
    // A length byte of 126 means a 16-bit length follows. Only spectrum frames need this; the
    // others fit in one byte.
    if (b1 == 126) {
      header = 4;
      length = (static_cast<uint8_t>(wire[at + 2]) << 8) | static_cast<uint8_t>(wire[at + 3]);
    }
    ASSERT_LE(at + header + length, wire.size());
    const std::string tag = wire.substr(at + header, 2);
    const std::string data = wire.substr(at + header + 2, length - 2);
    if (tag == "PA") {
      EXPECT_EQ(data, std::string(100, 'P'));
    } else if (tag == "ST") {
      EXPECT_EQ(data, std::string(58, 'S'));
    } else if (tag == "CA") {
      EXPECT_EQ(data, std::string(40, 'C') + ";");
    } else if (tag == "SP") {
      // A spectrum frame is 2 tag + 8 number bytes + 512 data = 522. Since 1706 = 3·512 + 170, the
      // frame at offset 1536 carries 170 real bytes.
      ASSERT_EQ(length, 522u);
      const uint32_t offset = (static_cast<uint8_t>(data[4]) << 24) |
                              (static_cast<uint8_t>(data[5]) << 16) |
                              (static_cast<uint8_t>(data[6]) << 8) | static_cast<uint8_t>(data[7]);
      const size_t n = offset == 1536 ? 170 : 512;
      EXPECT_EQ(data.substr(8, n), std::string(n, 'X'));
    } else if (tag == "HB") {
      // The first eight bytes of an HB frame come ahead of the echoed bytes, so only the rest is
      // compared.
      EXPECT_EQ(data.substr(8), std::string(8, 'H'));
    } else {
      FAIL() << "tag " << tag << " at " << at;
    }
    at += header + length;
    ++frames;
  }
  // Frames dropped on a busy socket are counted; the rest all arrived.
  uint32_t sent = 0;
  // Counts are summed over all tags, and each of a spectrum's four frames counts once, matching
  // the frames walked above.
  for (auto& n : w.remote.framesOut) sent += n;
  EXPECT_EQ(frames, sent);
  EXPECT_GT(frames, 0u);
}

}  // namespace
