// The byte layout shared by the frames in both directions: big-endian
// numbers and the headers of the frames to the client (never masked).
#pragma once

#include <cstdint>
#include <cstring>

inline void putBig32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

inline uint32_t getBig32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline uint16_t getBig16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// A final binary frame of the short form: 0x82, data + 2, the two-letter
// tag. Returns the header's length (4); the data follows.
inline int putShortHeader(uint8_t* frame, const char* tag, int dataLength) {
  frame[0] = 0x82;
  frame[1] = static_cast<uint8_t>(dataLength + 2);
  std::memcpy(frame + 2, tag, 2);
  return 4;
}

// A final binary frame of the extended form: 0x82, 0x7E, the 16-bit length
// of tag and data, the tag. The data follows at byte 6.
inline void putExtendedHeader(uint8_t* frame, const char* tag, int tagAndData) {
  frame[0] = 0x82;
  frame[1] = 0x7E;
  frame[2] = static_cast<uint8_t>(tagAndData >> 8);
  frame[3] = static_cast<uint8_t>(tagAndData);
  std::memcpy(frame + 4, tag, 2);
}
