/*
 * Checks the framing of the board line. FrameCommand and FrameReply put two checksum digits before
 * the text, and CrcMatches tests them. BoardFrameParser cuts a byte stream into frames at each
 * ';', however the bytes are chunked, and gives each frame its raw bytes, the text after the
 * digits and whether the checksum holds. AnswerFrame refuses a frame whose checksum fails, and the
 * board model does not act on it.
 */
#include "board/board_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board_model.h"

namespace {

// The parser keeps its partial bytes between feed calls, so a frame split over chunks comes out
// whole, and in order, in the one vector.
std::vector<sim::BoardFrame> feedAll(sim::BoardFrameParser& parser,
                                     const std::vector<std::string>& chunks) {
  std::vector<sim::BoardFrame> out;
  for (const std::string& c : chunks)
    parser.feed(c.data(), c.size(), [&](sim::BoardFrame f) { out.push_back(std::move(f)); });
  return out;
}

TEST(BoardFrame, FramesCarryTheCrcDigitsTheControllerAndTheBoardUse) {
  EXPECT_EQ(sim::FrameCommand("ST;"), "4dST;");
  EXPECT_EQ(sim::FrameCommand("VSM;"), "c2VSM;");
  EXPECT_EQ(sim::FrameReply("VSM;"), "C2VSM;");
  EXPECT_TRUE(sim::CrcMatches("4dST;"));
  EXPECT_FALSE(sim::CrcMatches("4DST;"));  // the controller writes lower case
  EXPECT_FALSE(sim::CrcMatches("4eST;"));
  EXPECT_FALSE(sim::CrcMatches("4d"));
}

TEST(BoardFrame, CutsTheStreamAtSemicolons) {
  sim::BoardFrameParser parser;
  // The first frame is split over two chunks, and the third starts at the end of the second chunk;
  // the trailing "xx" has no ';' yet and stays pending as two bytes.
  auto frames = feedAll(parser, {"4dS", "T;c2VSM;4d", "ST;", "xx"});
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].raw, "4dST;");
  EXPECT_EQ(frames[0].text, "ST;");
  EXPECT_TRUE(frames[0].crcOk);
  EXPECT_EQ(frames[1].text, "VSM;");
  EXPECT_TRUE(frames[2].crcOk);
  EXPECT_EQ(parser.pending(), 2u);
}

TEST(BoardFrame, NoiseBeforeAFrameSpoilsItsChecksum) {
  sim::BoardFrameParser parser;
  // The stray byte becomes part of the first frame's raw bytes, so its first two bytes are no
  // longer the checksum digits.
  auto frames = feedAll(parser, {std::string("\xFF", 1) + "4dST;", ";", "4dST;"});
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_FALSE(frames[0].crcOk);
  EXPECT_FALSE(frames[1].crcOk);  // a lone ';'
  EXPECT_EQ(frames[1].text, "");
  EXPECT_TRUE(frames[2].crcOk);  // the next clean frame is fine again
}

TEST(BoardFrame, DropsARunLongerThanTheBuffer) {
  sim::BoardFrameParser parser;
  std::string longRun(sim::BoardFrameParser::kMaxFrame + 10, 'A');
  // Past kMaxFrame bytes without a ';', the parser discards what it holds and counts one drop, so
  // only the last 10 bytes and the ';' make up the first frame.
  auto frames = feedAll(parser, {longRun, ";", "4dST;"});
  EXPECT_EQ(parser.dropped(), 1u);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].raw, std::string(10, 'A') + ";");
  EXPECT_FALSE(frames[0].crcOk);
  EXPECT_TRUE(frames[1].crcOk);
}

TEST(BoardFrame, ABadChecksumIsRefusedAndNotCarriedOut) {
  struct Case {
    std::string raw;
    std::string reply;
    bool padsAfter;
  } cases[] = {
      {"f0AT11;", "AT11;", true},
      {"00AT11;", "AT!;", false},
      {"F0AT11;", "AT!;", false},  // the right value in upper case
      {"zzAT11;", "AT!;", false},
      {"AT11;", "11!;", false},  // no digits at all: the text starts too early
      {"7;", "?\?!;", false},
  };
  ASSERT_EQ(sim::FrameCommand("AT11;"), "f0AT11;");
  for (const Case& c : cases) {
    sim::BoardModel board;
    sim::BoardFrameParser parser;
    // The first two bytes are always taken as the digits, so "AT11;" is judged on the text "11;".
    // A '!' in place of the arguments marks the refusal, and pad3dB stays as it was.
    auto frames = feedAll(parser, {c.raw});
    ASSERT_EQ(frames.size(), 1u) << c.raw;
    EXPECT_EQ(sim::AnswerFrame(board, frames[0]), c.reply) << c.raw;
    EXPECT_EQ(board.state().pad3dB, c.padsAfter) << c.raw;
  }
}

}  // namespace
