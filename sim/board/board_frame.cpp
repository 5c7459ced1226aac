/*
 * Cuts the amplifier line's byte stream into ';'-terminated frames and answers them. feed() hands
 * each complete frame to the callback. CrcMatches() recomputes the lower-case digits over the text
 * after them. AnswerFrame() passes only matching frames to BoardModel::handle.
 */
#include "board/board_frame.h"

#include <cstdio>

#include "amplink/crc8.h"
#include "board/board_model.h"

namespace sim {

void BoardFrameParser::feed(const char* data, size_t size,
                            const std::function<void(BoardFrame)>& out) {
  for (size_t i = 0; i < size; ++i) {
    // Checked before the byte is added: a 64-byte run without ';' is discarded and counted once,
    // and the incoming byte starts a new buffer.
    if (buf_.size() >= kMaxFrame) {
      buf_.clear();
      ++dropped_;
    }
    buf_ += data[i];
    if (data[i] != ';') continue;
    BoardFrame f;
    f.raw.swap(buf_);
    // A frame of two bytes or fewer, such as ";" alone, keeps an empty text and fails the CRC
    // check.
    if (f.raw.size() > 2) f.text = f.raw.substr(2);
    f.crcOk = CrcMatches(f.raw);
    out(std::move(f));
  }
}

std::string CrcDigits(const std::string& text, bool upperCase) {
  char d[3];
  std::snprintf(d, sizeof d, upperCase ? "%02X" : "%02x",
                Sys_Crc8Calculation(text.data(), text.size()));
  return d;
}

bool CrcMatches(const std::string& raw) {
  if (raw.size() < 3) return false;
  // Only lower-case digits match, so a board-style upper-case frame like "A3..." fails even when
  // the value is right.
  return raw.compare(0, 2, CrcDigits(raw.substr(2), false)) == 0;
}

std::string AnswerFrame(BoardModel& board, const BoardFrame& frame) {
  if (frame.crcOk) return board.handle(frame.text);
  return CommandCode(frame.text) + "!;";
}

std::string PrintableBytes(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    // The backslash is escaped too, so a "\x" in the output always stands for a byte, e.g. 0x0D
    // gives "\x0D".
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace sim
