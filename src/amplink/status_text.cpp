/*
 * Builds the fixed-width status text for the remote client from the shared record. Band, mode and
 * switch states become single characters, and measurements become formatted fields. The text also
 * carries the latest error and the versions. The buffer is blanked first and each field is written
 * at a fixed offset through put, so a missing or wide value never shifts the others. The final
 * byte is a raw 0 or 1 rather than a digit.
 */
#include "amplink/status_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/works.h"
#include "protection/errors.h"
#include "protection/temp_log.h"
#include "station/band_table.h"

namespace {

// Writes a formatted value into exactly `width` bytes at `pos`: cut when
// wider, padded with blanks when narrower.
void put(char* buf, size_t pos, size_t width, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
void put(char* buf, size_t pos, size_t width, const char* fmt, ...) {
  char tmp[64];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(tmp, sizeof tmp, fmt, ap);
  va_end(ap);
  // vsnprintf returns the length it wanted. Clamping to 63 keeps only what tmp holds; a negative
  // return writes only blanks.
  size_t len = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof tmp - 1);
  std::memset(buf + pos, ' ', width);
  std::memcpy(buf + pos, tmp, std::min(len, width));
}

}  // namespace

void CreaBufferDiStato(Works& w, char (&buf)[kStatusTextLen]) {
  std::memset(buf, ' ', kStatusTextLen);

  char band[8] = "----";
  int row = FindBandRow(w, w.op.Frequency);
  // "----" stays when the frequency falls in no band row.
  if (row >= 0) copyText(band, BandTableSnapshot(w).rows[row].Band);
  put(buf, 0, 4, "%-4.4s", band);

  int mode = w.op.ModeWorkIdx;
  buf[4] = mode == 1 ? '1' : mode == 2 ? '2' : '0';
  buf[5] = static_cast<char>('0' + w.op.attWanted % 10);
  buf[6] = static_cast<char>('0' + static_cast<unsigned>(w.op.antennaIdx) % 10);
  buf[7] = isAmpBypassed(w.op) ? '1' : '0';
  buf[8] = w.tuner.TUNEenabled < 0 ? 'N' : (isTunerBypassed(w.op) ? 'B' : 'T');
  buf[9] = w.tuner.AutoTuneRun == 0 ? '0' : '1';

  // For example, SWR 1.5 gives "001.50", while 1234.5 gives "1234.50" and is cut to "1234.5".
  put(buf, 10, 6, "%06.02f", static_cast<double>(w.meas.SWR));
  put(buf, 16, 6, "%06.2f", static_cast<double>(w.meas.PwrFwd));
  put(buf, 22, 6, "%06.02f", static_cast<double>(w.meas.PwrInput));
  put(buf, 28, 4, "%04.01f",
      static_cast<double>(std::max(w.meas.Temp1.load(), w.meas.Temp2.load())));
  put(buf, 32, 4, "%4.1f", static_cast<double>(CalvTensVadcAmp(w, w.proc.tinyVamp)));
  // The raw count 4096 is 14.05 A, so 2048 becomes 7.025 and is written as "07.0".
  put(buf, 36, 4, "%04.01f", static_cast<double>(w.meas.rawCurrent) / 4096.0 * 14.05);
  put(buf, 40, 2, "%02d", w.op.NumBanco.load());

  std::vector<int32_t> errors = ErrorListSnapshot(w);
  // The newest error's code plus one is stored as a raw byte, not as a digit character.
  buf[42] = errors.empty() ? '0' : static_cast<char>(errors.back() + 1);

  put(buf, 43, 14, "%s %s", w.proc.version, w.board.boardVersion.get().c_str());
  buf[57] = w.tuner.AutoTuneRun != 0 ? 1 : 0;
}
