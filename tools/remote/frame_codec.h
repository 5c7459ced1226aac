// The frames of the remote protocol as the client writes and reads them.
// To the amplifier: a short text frame (0x81, length, a 4-byte mask key, the
// masked text) for the login, short binary frames (0x82, length, tag, data)
// and, for audio, the 16-bit form (0x82, 126, length, tag, data). From the
// amplifier: unmasked binary frames of the short or the 16-bit form, each
// starting with a two-letter tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace remote_client {

// The largest tag and data of a short frame, and the data after a tag.
constexpr size_t kShortPayloadMax = 125;
constexpr size_t kShortDataMax = kShortPayloadMax - 2;
// The amplifier reads a frame into 1024 bytes: 4 header bytes, then tag and
// data.
constexpr size_t kLongPayloadMax = 1020;

struct Frame {
  std::string tag;   // two letters
  std::string data;  // what follows the tag
};

// The login text, masked with `key`; empty when the text is over 125 bytes.
std::string EncodeText(std::string_view text, const uint8_t (&key)[4]);
// A short binary frame; empty when the data is over 123 bytes.
std::string EncodeShort(std::string_view tag, std::string_view data);
// A binary frame of the 16-bit form; empty when tag and data are over
// 1020 bytes.
std::string EncodeLong(std::string_view tag, std::string_view data);

// Cuts the byte stream from the amplifier into frames.
class FrameDecoder {
 public:
  enum class Result { kNeedMore, kFrame, kBad };

  void feed(const char* bytes, size_t n) { pending_.append(bytes, n); }
  // The next whole frame into `out`; kBad (with `why`) when the stream
  // holds something that is not a frame of the amplifier, after which the
  // connection cannot be read any further.
  Result next(Frame& out, std::string& why);
  void clear() { pending_.clear(); }

 private:
  std::string pending_;
};

}  // namespace remote_client
