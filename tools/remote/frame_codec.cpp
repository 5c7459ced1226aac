/*
 * Builds the frames the client sends and cuts the amplifier's byte stream into tagged frames. Each
 * encoder returns an empty string when the payload does not fit its length form, so an empty
 * result means the frame was refused. FrameDecoder keeps unparsed bytes in pending_ between feed()
 * calls. next() takes off one whole frame at a time and leaves the buffer as it was when it needs
 * more bytes or finds a bad header.
 */
#include "frame_codec.h"

#include <cstdio>

namespace remote_client {

namespace {
constexpr uint8_t kText = 0x81;
constexpr uint8_t kBinary = 0x82;
constexpr uint8_t kLength16 = 126;
}  // namespace

std::string EncodeText(std::string_view text, const uint8_t (&key)[4]) {
  if (text.size() > kShortPayloadMax) return {};
  std::string f;
  f.reserve(6 + text.size());
  f += static_cast<char>(kText);
  f += static_cast<char>(text.size());
  f.append(reinterpret_cast<const char*>(key), 4);
  // Byte i is XORed with key[i % 4], so the sixth byte (i = 5) uses key[1].
  for (size_t i = 0; i < text.size(); ++i)
    f += static_cast<char>(static_cast<uint8_t>(text[i]) ^ key[i % 4]);
  return f;
}

std::string EncodeShort(std::string_view tag, std::string_view data) {
  if (tag.size() != 2 || data.size() > kShortDataMax) return {};
  std::string f;
  f.reserve(4 + data.size());
  f += static_cast<char>(kBinary);
  f += static_cast<char>(2 + data.size());
  f.append(tag);
  f.append(data);
  return f;
}

std::string EncodeLong(std::string_view tag, std::string_view data) {
  const size_t n = tag.size() + data.size();
  if (tag.size() != 2 || n > kLongPayloadMax) return {};
  std::string f;
  f.reserve(4 + n);
  f += static_cast<char>(kBinary);
  f += static_cast<char>(kLength16);
  // The 16-bit length is big-endian and counts tag and data: n = 1000 gives 0x03 then 0xE8. This
  // form is used even when n would fit a short frame.
  f += static_cast<char>(n >> 8);
  f += static_cast<char>(n & 0xff);
  f.append(tag);
  f.append(data);
  return f;
}

FrameDecoder::Result FrameDecoder::next(Frame& out, std::string& why) {
  if (pending_.size() < 2) return Result::kNeedMore;
  const uint8_t b0 = static_cast<uint8_t>(pending_[0]);
  const uint8_t b1 = static_cast<uint8_t>(pending_[1]);
  char text[96];
  if (b0 != kBinary) {
    std::snprintf(text, sizeof text, "a frame of type 0x%02x, not a binary one", b0);
    why = text;
    return Result::kBad;
  }
  size_t header = 2, length = b1;
  if (b1 == kLength16) {
    if (pending_.size() < 4) return Result::kNeedMore;
    header = 4;
    length = (size_t{static_cast<uint8_t>(pending_[2])} << 8) | static_cast<uint8_t>(pending_[3]);
  } else if (b1 > kLength16) {
    // Any length byte of 127 or more is refused here, and that includes every byte with the mask
    // bit set.
    std::snprintf(text, sizeof text, "a length byte of %u (masked or 64-bit form)", b1);
    why = text;
    return Result::kBad;
  }
  if (length < 2) {
    std::snprintf(text, sizeof text, "a frame of %zu bytes, too short for its tag", length);
    why = text;
    return Result::kBad;
  }
  if (pending_.size() < header + length) return Result::kNeedMore;
  out.tag.assign(pending_, header, 2);
  out.data.assign(pending_, header + 2, length - 2);
  // Only a whole frame is erased. After kBad nothing is erased, so every later call sees the same
  // prefix and returns kBad again.
  pending_.erase(0, header + length);
  return Result::kFrame;
}

}  // namespace remote_client
