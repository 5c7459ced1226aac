// The FT-817 link of work mode 2: polls a Yaesu FT-817-protocol radio on
// CatSerialPort for its frequency and mode (CatFrequency, CatMode).
#pragma once

#include <cstddef>
#include <cstdint>

struct Works;

// The link thread: started by StartThreadCATserial while EnableCatSerial is
// '1' (the work-mode switch sets it in work mode 2).
void CatSerial(Works& works);

// Writes every byte, continuing after partial writes, then clears
// counterimeoutCAT. False (logged) when the line refuses a write.
bool writeSerialCatPort(int fd, const uint8_t* bytes, size_t count, Works& works);

// Applies the FT-817 line settings: 38400 bit/s, 8 data bits, 2 stop bits,
// no parity, raw, reads return after one byte. 0 or errno.
int ConfigureCatSerialLine(int fd);
