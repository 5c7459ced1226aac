// The board simulator's side of the amplifier line over arbitrary bytes:
// frame cutting, checksum check, command parsing and the reply.
#include <cstdint>
#include <string>

#include "board/board_frame.h"
#include "board/board_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sim::BoardModel board;
  board.setDrive(size % 7);
  sim::BoardFrameParser parser;
  size_t total = 0;
  // Every frame is also offered without its checksum, so that the command
  // parser sees the fuzzed text itself.
  parser.feed(reinterpret_cast<const char*>(data), size, [&](const sim::BoardFrame& f) {
    total += sim::AnswerFrame(board, f).size();
    total += board.handle(f.text).size();
  });
  total += board.handle(std::string(reinterpret_cast<const char*>(data), size)).size();
  volatile size_t sink = total + parser.dropped();
  (void)sink;
  return 0;
}
