/*
 * Decodes one reply from the amplifier board by its two-letter code, stores what it reports in the
 * shared record and then sets the link's next state. A status reply goes to DecodeStatusReply,
 * which picks the next command itself. Every other reply ends in one of two helpers. done asks
 * NextCmdPriority for the status poll. refuse traces the reply and hands the decision to
 * GestRetrayCMD. Each path ends with a pause of 10 or 20 ms before the link thread goes on.
 */
#include "amplink/reply_decoder.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "amplink/command_link.h"
#include "amplink/conversions.h"
#include "core/works.h"
#include "platform/platform.h"
#include "protection/errors.h"
#include "protection/protection.h"
#include "station/calibration.h"

#include "amplink/status_decoder.h"

namespace {

// The reply cannot be used: resend the command (or give up).
void refuse(Works& w, const char* why, const std::string& reply) {
  trace("---------------------------------------%s:%s\n", why, reply.c_str());
  GestRetrayCMD(w);
  sleepMs(20);
}

void done(Works& w) {
  // The reply was taken, so the status poll is queued next, ahead of the ring.
  NextCmdPriority(w, kLinkStatus);
  sleepMs(20);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The byte of two hex digits, high nibble first; a non-hex digit counts -1
// in its nibble and the result keeps the low 8 bits.
uint8_t hexByte(char hi, char lo) {
  // Hex pairs are read high nibble first, so ('4','1') gives 4*16+1 = 0x41.
  return static_cast<uint8_t>((charToInt(hi) * 16 + charToInt(lo)) & 0xff);
}

// Decodes `count` bytes from hex pairs starting at `pos`; false when the
// reply is too short for them.
bool hexBytes(const std::string& body, size_t pos, size_t count, std::string& out) {
  // Each byte takes two characters, so a 32-byte page starting at position 6 needs a body of at
  // least 70 characters.
  if (body.size() < pos + 2 * count) return false;
  out.clear();
  for (size_t i = 0; i < count; ++i)
    out.push_back(static_cast<char>(hexByte(body[pos + 2 * i], body[pos + 2 * i + 1])));
  return true;
}

void decodeEeprom(Works& w, const std::string& body, const std::string& reply) {
  // The layout is "ER000", then the page digit at position 5, then hex pairs from position 6.
  if (body.size() < 6 || body.compare(0, 5, "ER000") != 0) {
    refuse(w, "cmd non riconosciuto", reply);
    return;
  }
  std::string bytes;
  switch (body[5]) {
    case '0':
    case '1': {
      if (!hexBytes(body, 6, 32, bytes)) return refuse(w, "EEPROM page too short", reply);
      if (body[5] == '0') {
        // The text is set through c_str(), so it stops at the first NUL byte; the 32 bytes plus
        // the terminator fit SharedText<33>.
        w.board.SerialNumber.set(bytes.c_str());
        trace("EE0:%s\n", w.board.SerialNumber.get().c_str());
      } else {
        w.board.Company.set(bytes.c_str());
        trace("EE1:%s \n", w.board.Company.get().c_str());
      }
      break;
    }
    case '2': {
      if (!hexBytes(body, 6, 8, bytes)) return refuse(w, "EEPROM page too short", reply);
      // Page 2 holds the region, then the power class, then six characters of hardware version,
      // which fit HWver's seven bytes.
      w.board.boardRegion = static_cast<uint8_t>(bytes[0]);
      w.board.boardPowerClass = static_cast<uint8_t>(bytes[1]);
      w.board.HWver.set(bytes.substr(2).c_str());
      w.ui.number_ofStep_meter_FWD = w.board.boardPowerClass == '1' ? 120 : 60;
      trace("EE2: %x %x %s\n", w.board.boardRegion.load(), w.board.boardPowerClass.load(),
            w.board.HWver.get().c_str());
      break;
    }
    case '3': {
      if (!hexBytes(body, 6, 11, bytes)) return refuse(w, "EEPROM page too short", reply);
      std::string text(bytes.c_str());  // up to the first NUL byte
      double v = std::strtod(text.c_str(), nullptr);
      // Only values strictly between 0 and 2 replace the multiplier: "1.02" sets 1.02, while "0"
      // or text that does not parse leaves it unchanged.
      if (v > 0.0 && v < 2.0) w.board.CMmult = v;
      trace("EE3: %01.09f (%s , %s)\n", w.board.CMmult.load(), text.c_str(), body.c_str() + 6);
      break;
    }
    default:
      return refuse(w, "cmd non riconosciuto", reply);
  }
  done(w);
}

void decodeGeneral(Works& w, const std::string& body) {
  size_t i = 0;
  bool cut = false;
  // At most 10 characters after "GS" are copied. For body "GS12345", five are copied, cut is set,
  // and the terminator lands at index 5.
  for (; i < 10; ++i) {
    if (2 + i >= body.size()) {  // the reply's ';' comes first
      cut = true;
      break;
    }
    w.thresh.GSset[i] = body[2 + i];
  }
  w.thresh.GSset[i] = '\0';
  if (cut) trace("ERRORE!! Impostazioni Generali\n");
  trace("Impostazioni Generali : %s (%s)\n", w.thresh.GSset, body.c_str());
}

void decodeAttenuator(Works& w, const std::string& body, const std::string& reply) {
  static const char* const kSteps[] = {"00", "01", "10", "11"};
  int step = -1;
  // The size is checked before compare, which would throw past the end. The step is the index of
  // the two-digit code, so "10" gives 2.
  for (int s = 0; s < 4 && body.size() >= 4; ++s)
    if (body.compare(2, 2, kSteps[s]) == 0) step = s;
  if (step < 0) return refuse(w, "cmd non riconosciuto", reply);
  w.op.attActual = static_cast<uint8_t>(step);
  trace("ATTENUATORE SET: %x (%x)\n", w.op.attActual.load(), w.op.attWanted.load());
  done(w);
}

}  // namespace

void DecodeCatCmd(Works& w, const char* text, int length) {
  // The length counts the two CRC digits, so 2 or less leaves nothing to decode.
  if (length <= 2 || text == nullptr) {
    // Nothing to decode; leave the decode state through the retry rule.
    GestRetrayCMD(w);
    sleepMs(20);
    return;
  }
  size_t n = static_cast<size_t>(length - 2);
  // The length is length - 2 bytes, cut short at an embedded NUL byte.
  std::string reply(text, strnlen(text, n));
  // The fields end at the reply's ';'.
  std::string body = reply.substr(0, reply.find(';'));
  if (body.size() < 2) return refuse(w, "cmd non riconosciuto", reply);
  // The third character may be the reply's own ';'.
  char c1 = body[0], c2 = body[1], c3 = reply.size() > 2 ? reply[2] : '\0';
  if (c3 == '?' || c3 == '!' || c3 == '&') return refuse(w, "CMD Errato", reply);

  auto code = [&](const char* k) { return c1 == k[0] && c2 == k[1]; };
  if (code("ST")) {
    // The status decoder reads fixed positions up to index 30.
    if (body.size() < 31) return refuse(w, "status reply too short", reply);
    DecodeStatusReply(w, body);
    return;
  }
  if (code("VS")) {
    if (body.size() < 10) return refuse(w, "version reply too short", reply);
    // Seven characters from position 3 fill boardVersion's eight bytes.
    w.board.boardVersion.set(body.substr(3, 7));
  } else if (code("TU")) {
    if (!isDigit(c3)) return refuse(w, "cmd non riconosciuto", reply);
    w.board.TUstate = static_cast<uint8_t>(c3 - '0');
  } else if (code("SA")) {
    if (c3 < '1' || c3 > '9') return refuse(w, "cmd non riconosciuto", reply);
    // The board counts antennas from 1 and the record from 0, so "SA3" stores 2.
    w.op.antennaIdx = c3 - '0' - 1;
  } else if (code("FM")) {
    if (body.size() < 14) return refuse(w, "frequency reply too short", reply);
    long long v = std::strtoll(body.substr(3, 11).c_str(), nullptr, 10);
    // Eleven digits from position 3; a value of zero or one beyond int32 leaves the measured
    // frequency unchanged.
    if (v > 0 && v <= INT32_MAX) w.meas.FreqMeasured = static_cast<int32_t>(v);
  } else if (code("FA") || code("MT") || code("FS") || code("MP") || code("TS")) {
    // acknowledgement only
  } else if (code("CP")) {
    w.errors.ErrInhibit &= static_cast<uint8_t>(~kErrInhibitUntilAnswer);
  } else if (code("AT")) {
    return decodeAttenuator(w, body, reply);
  } else if (code("AB")) {
    trace(">> ByPass Ampl: %s\n", reply.c_str());
    if (c3 == '1') w.op.ampBypass = 1;
    if (c3 == '0') w.op.ampBypass = 0;
  } else if (code("AN")) {
    trace("read antenna %s\n", reply.c_str());
    if (!isDigit(c3)) return refuse(w, "cmd non riconosciuto", reply);
    w.op.AntennaIn = c3 - '0';
    trace("N Used Antenna: %i\n", w.op.AntennaIn.load() + 1);
    // The confirmation is set only when the test had queued its antenna command.
    if (w.trx.TxTestFlags & kTxTestAntennaQueued) w.trx.TxTestFlags |= kTxTestAntennaConfirmed;
  } else if (code("FN")) {
    trace("Ventola: %s\n", reply.c_str());
  } else if (code("PS")) {
    trace("Protezioni automatiche setted : %s\n", reply.c_str());
  } else if (code("SF")) {
    trace("Pilotaggio Relè : %s\n", reply.c_str());
  } else if (code("MR")) {
    trace("RESET MICRO: %s\n", reply.c_str());
    if (c3 == '0') {
      // Setting Seen and clearing Raised lets the status decoder raise the micro-reset error again
      // at the board's next reset alarm.
      w.errors.microReset =
          static_cast<uint8_t>((w.errors.microReset | kMicroResetSeen) & ~kMicroResetRaised);
      trace("RESET MICRO ----------------------------------  %x\n", w.errors.microReset.load());
    }
  } else if (code("GM")) {
    trace("Impostazioni Generic mode : %s\n", reply.c_str());
  } else if (code("GS")) {
    decodeGeneral(w, body);
  } else if (code("ER")) {
    return decodeEeprom(w, body, reply);
  } else if (code("CM")) {
    trace("!!!!!!!!!!!!!!!!!!Impostazioni Moltiplicatore OK: %s\n", reply.c_str());
  } else {
    return refuse(w, "cmd non riconosciuto", reply);
  }
  done(w);
}
