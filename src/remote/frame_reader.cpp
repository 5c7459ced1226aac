/*
 * Fills one ClientFrame from the stream after the handshake. The first four bytes pick the form,
 * the rest is read to exactly the claimed length, and `payload` and `length` are set so that the
 * router never parses the header again. A failed or ended stream gives kFailed, and a frame that
 * cannot fit or has no room for its tag gives kRefused; both are logged.
 */
#include "remote/frame_reader.h"

#include <cstring>

#include "platform/platform.h"
#include "remote/frame_bytes.h"

namespace {

constexpr uint8_t kText = 0x81;
constexpr uint8_t kBinary = 0x82;
constexpr uint8_t kLength16 = 126;

// Reads `n` more bytes at `at`; on failure logs `message` and the common
// "6a" line.
bool readRest(ClientBytes& in, ClientFrame& f, int at, int n, const char* message) {
  // A zero or negative count reads nothing and succeeds, as for a wrong-type short frame whose L
  // is 0 or 1.
  if (n <= 0) return true;
  int error = 0;
  if (in.readExact(f.buf + at, n, error)) return true;
  logError(message, error);
  logError("TCP read Error 6a %d", error);
  return false;
}

FrameRead refuse(const char* what, int claimed) {
  logError("remote frame refused: %s (%d bytes), connection ended", what, claimed);
  return FrameRead::kRefused;
}

}  // namespace

FrameRead ReadClientFrame(ClientBytes& in, ClientFrame& f) {
  std::memset(f.buf, 0, sizeof f.buf);
  f.payload = 0;
  f.length = 0;
  int error = 0;
  if (!in.readExact(f.buf, 4, error)) {
    logError("TCP read Error 2a %d", error);
    return FrameRead::kFailed;
  }
  const uint8_t type = f.buf[0];
  const bool text = type == kText;
  const bool binary = type == kBinary;
  const int lengthByte = f.buf[1];

  if (lengthByte < kLength16) {
    const int l = lengthByte;
    if (text) {
      // Key at 2..5, the text from 6.
      if (!readRest(in, f, 4, l + 2, "TCP read Error 3a %d")) return FrameRead::kFailed;
      // Each text byte is XORed with the key byte at its position mod 4, which unmasks it in
      // place.
      for (int i = 0; i < l; ++i) f.buf[6 + i] ^= f.buf[2 + (i % 4)];
      f.form = FrameForm::kTextShort;
      f.payload = 6;
      f.length = l;
      return FrameRead::kFrame;
    }
    if (binary && l < 2) return refuse("binary frame too short for its tag", l);
    // Bytes 2..3 of the first read are already the tag, so only L - 2 bytes remain; for a "CA"
    // frame with L = 5, three bytes land at 4..6.
    if (!readRest(in, f, 4, l - 2, "TCP read Error 3a %d")) return FrameRead::kFailed;
    f.form = binary ? FrameForm::kBinaryShort : FrameForm::kWrongType;
    f.payload = 2;
    f.length = l;
    return FrameRead::kFrame;
  }

  if (lengthByte == kLength16) {
    const int n = getBig16(f.buf + 2);
    if (n > kFrameBufferSize - 4) return refuse("longer than the 1024-byte buffer", n);
    if (binary && n < 2) return refuse("binary frame too short for its tag", n);
    if (!readRest(in, f, 4, n, "TCP read Error 4a %d")) return FrameRead::kFailed;
    f.form = text ? FrameForm::kText16 : binary ? FrameForm::kBinary16 : FrameForm::kWrongType;
    f.payload = 4;
    f.length = n;
    return FrameRead::kFrame;
  }

  // The 32-bit form: two more length bytes, then M - 2 bytes from byte 6.
  if (!in.readExact(f.buf + 4, 2, error)) {
    logError("TCP read Error 1a %d", error);
    logError("TCP read Error 6a %d", error);
    return FrameRead::kFailed;
  }
  // Every value of byte 1 from 127 up lands here. M spans bytes 2..5, and the frame ends at byte M
  // + 4, so M may be at most 1020.
  const uint32_t m = getBig32(f.buf + 2);
  if (m < 2) return refuse("32-bit length below 2", static_cast<int>(m));
  if (m > static_cast<uint32_t>(kFrameBufferSize - 4))
    return refuse("longer than the 1024-byte buffer",
                  m > 0x7fffffffu ? 0x7fffffff : static_cast<int>(m));
  if (!readRest(in, f, 6, static_cast<int>(m) - 2, "TCP read Error 5a %d"))
    return FrameRead::kFailed;
  f.form = text || binary ? FrameForm::kLong32 : FrameForm::kWrongType;
  f.payload = 6;
  f.length = static_cast<int>(m) - 2;
  return FrameRead::kFrame;
}
