// Frames on the amplifier line: two CRC-8 hex digits, then the text up to and
// including ';'. The controller writes its digits in lower case, the board in
// upper case.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace sim {

class BoardModel;

struct BoardFrame {
  std::string raw;   // every byte received, CRC digits included
  std::string text;  // after the two CRC digits (empty when shorter)
  bool crcOk = false;
};

// Cuts the byte stream into frames at ';'.
class BoardFrameParser {
 public:
  // The board's receive buffer; a longer run without ';' is dropped.
  static constexpr size_t kMaxFrame = 64;

  void feed(const char* data, size_t size, const std::function<void(BoardFrame)>& out);
  size_t dropped() const { return dropped_; }
  size_t pending() const { return buf_.size(); }

 private:
  std::string buf_;
  size_t dropped_ = 0;
};

// True when `raw` starts with the two lower-case digits of the CRC-8 of the
// rest.
bool CrcMatches(const std::string& raw);

// The CRC-8 of `text` as two hex digits.
std::string CrcDigits(const std::string& text, bool upperCase);
// A reply as the board sends it.
inline std::string FrameReply(const std::string& text) { return CrcDigits(text, true) + text; }
// A command as the controller sends it.
inline std::string FrameCommand(const std::string& text) { return CrcDigits(text, false) + text; }

// The board's answer to one frame: the model's reply, or the refusal with
// '!' when the checksum does not match (the command is not carried out).
std::string AnswerFrame(BoardModel& board, const BoardFrame& frame);

// Bytes of the line as text: printable ASCII kept, any other byte (and the
// backslash) as \xNN.
std::string PrintableBytes(const std::string& bytes);

}  // namespace sim
