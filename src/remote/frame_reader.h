// Reading the client's frames after the handshake, as this server has
// always read them (all numbers big-endian):
//   byte 0: 0x81 text, 0x82 binary, anything else a wrong type;
//   byte 1: 0..125 the length L of the short form, 126 a 16-bit length N in
//   bytes 2..3, any other value a 32-bit length M in bytes 2..5.
// Short text frames carry a 4-byte key at bytes 2..5 and L masked bytes from
// byte 6; short binary frames L bytes from byte 2 (the two-letter tag first);
// the 16-bit form N bytes from byte 4; the 32-bit form M - 2 bytes from
// byte 6. The first read always takes 4 bytes. Every frame must fit the
// 1024-byte buffer; one that claims more, or a binary frame too short for
// its tag, is refused and the connection ends.
#pragma once

#include <cstdint>

constexpr int kFrameBufferSize = 1024;

// Where the client's bytes come from: the socket, or a test's buffer.
class ClientBytes {
 public:
  virtual ~ClientBytes() = default;
  // Reads exactly `n` bytes into `p`; false (errno-like code in `error`, 0
  // at the end of the stream) when they do not come.
  virtual bool readExact(uint8_t* p, int n, int& error) = 0;
};

enum class FrameForm {
  kTextShort,
  kText16,
  kBinaryShort,
  kBinary16,
  kLong32,     // the 32-bit length form: read, not used
  kWrongType,  // byte 0 neither text nor binary
};

struct ClientFrame {
  uint8_t buf[kFrameBufferSize];
  FrameForm form = FrameForm::kWrongType;
  // Offset and length of the payload in buf: for binary frames the tag and
  // what follows it; for short text frames the unmasked text.
  int payload = 0;
  int length = 0;
};

enum class FrameRead {
  kFrame,    // a whole frame is in
  kFailed,   // the stream failed or ended (logged)
  kRefused,  // the frame breaks the layout (logged): end the connection
};

FrameRead ReadClientFrame(ClientBytes& in, ClientFrame& frame);
