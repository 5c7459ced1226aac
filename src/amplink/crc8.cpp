/*
 * Bitwise CRC, low bit first: whenever the low bits of crc and data differ, the shifted crc is
 * xored with 0x8C, the reversed polynomial.
 */
#include "amplink/crc8.h"

uint8_t Sys_Crc8Calculation(const void* bytes, size_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint8_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    uint8_t b = p[i];
    for (int bit = 0; bit < 8; ++bit) {
      bool mix = ((crc ^ b) & 1) != 0;
      crc >>= 1;
      if (mix) crc ^= 0x8C;
      b >>= 1;
    }
  }
  return crc;
}
