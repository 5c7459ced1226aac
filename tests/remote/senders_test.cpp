// The short frames to the client, read back off a socket pair: their
// length byte, the limit of 123 bytes, and the CAT text cut at its ';'.
#include "remote/senders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "core/works.h"
#include "support/fresh_works.h"

namespace {

// A socket pair stands between the senders and the test: end 0 is handed over as the client's
// descriptor, and the test reads end 1.
class Senders : public testing_support::FreshWorks, public testing::Test {
 protected:
  Senders() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    // A non-blocking read end lets wire() stop once read finds nothing left, instead of waiting.
    fcntl(fds_[1], F_SETFL, O_NONBLOCK);
    w.remote.wsClientFD = fds_[0];
    // Without wsConnected set, the senders write nothing, as the last test shows.
    w.remote.wsConnected = 1;
  }
  ~Senders() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  // Everything written to the client so far.
  std::string wire() {
    // Each call drains the socket, so every expectation sees only the frames written since the
    // previous call.
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds_[1], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST_F(Senders, ShortFramesCarryTheirLengthAndTag) {
  const std::string payload(100, 'p');
  sendWebSockSerParFrame(w, reinterpret_cast<const uint8_t*>(payload.data()), 100);
  // 0x82 opens a final binary frame. The second byte is the payload plus its two tag bytes: 100+2
  // = 0x66, 58+2 = 0x3C and 14+2 = 0x10.
  EXPECT_EQ(wire(), std::string("\x82\x66PA", 4) + payload);
  const std::string status(58, 's');
  sendWebSockStatusFrame(w, status.data(), 58);
  EXPECT_EQ(wire(), std::string("\x82\x3CST", 4) + status);
  sendWebSockCatFrame(w, "FA00014070000;", 14);
  EXPECT_EQ(wire(), std::string("\x82\x10"
                                "CAFA00014070000;",
                                18));
  // One frame of each tag was sent, so each counter reads 1.
  EXPECT_EQ(w.remote.framesOut[kTagPA], 1u);
  EXPECT_EQ(w.remote.framesOut[kTagST], 1u);
  EXPECT_EQ(w.remote.framesOut[kTagCA], 1u);
}

TEST_F(Senders, NothingOver123BytesAndNothingWithoutALogin) {
  const std::string big(124, 'p');
  // Both 124-byte payloads exceed 123 and are dropped without writing anything.
  sendWebSockSerParFrame(w, reinterpret_cast<const uint8_t*>(big.data()), 124);
  sendWebSockStatusFrame(w, big.data(), 124);
  EXPECT_EQ(wire(), "");
  EXPECT_TRUE(logged("remote PA frame of 124 bytes dropped"));

  // CAT text cut after its last ';' within 123 bytes, or dropped.
  const std::string cat = std::string(100, 'a') + ";" + std::string(20, 'b') + ";" + "cc";
  // The text is 124 bytes long, with its last ';' at index 121, so 122 bytes are kept, and 122+2 =
  // 124 = 0x7C.
  sendWebSockCatFrame(w, cat.data(), static_cast<int>(cat.size()));
  EXPECT_EQ(wire(), std::string("\x82\x7C"
                                "CA",
                                4) +
                        cat.substr(0, 122));
  const std::string noEnd(150, 'a');
  // Text with no ';' gives nothing to cut at, so the whole frame is dropped.
  sendWebSockCatFrame(w, noEnd.data(), 150);
  EXPECT_EQ(wire(), "");

  // Once wsConnected is cleared, the CAT, spectrum and HB senders all write nothing.
  w.remote.wsConnected = 0;
  sendWebSockCatFrame(w, "FA;", 3);
  const uint8_t spectrum[512] = {};
  sendWebSockSerSpectrFrame(w, spectrum, 512);
  sendWebSockHebFrame(w, spectrum, 8);
  EXPECT_EQ(wire(), "");
}

// A 854-byte spectrum (the transceiver's) is two frames, the second padded.
TEST_F(Senders, SpectrumOf854BytesInTwoFrames) {
  std::string spectrum(854, 'x');
  sendWebSockSerSpectrFrame(w, reinterpret_cast<const uint8_t*>(spectrum.data()), 854);
  const std::string out = wire();
  // 854 bytes split into 512 and 342. Each frame is 0x82, then 126, then the length 0x020A = 522
  // (2 tag + 8 number bytes + 512 data), so each takes 526 bytes on the wire.
  ASSERT_EQ(out.size(), 2u * 526);
  // The eight bytes after "SP" hold the total, 0x0356 = 854, and then the offset: 0 here and
  // 0x0200 = 512 in the second frame.
  EXPECT_EQ(out.substr(0, 14), std::string("\x82\x7E\x02\x0ASP\0\0\x03\x56\0\0\0\0", 14));
  EXPECT_EQ(out.substr(526, 14), std::string("\x82\x7E\x02\x0ASP\0\0\x03\x56\0\0\x02\0", 14));
  // The second frame carries 342 real bytes, and the remaining 512−342 = 170 are zeros.
  EXPECT_EQ(out.substr(526 + 14 + 342), std::string(170, '\0'));
}

}  // namespace
