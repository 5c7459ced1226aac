// The checksum of the amplifier board protocol: the Dallas/Maxim 1-Wire CRC-8
// (x^8 + x^5 + x^4 + 1, least significant bit first, initial 0, no final
// inversion). "123456789" gives 0xA1.
#pragma once

#include <cstddef>
#include <cstdint>

uint8_t Sys_Crc8Calculation(const void* bytes, size_t length);
