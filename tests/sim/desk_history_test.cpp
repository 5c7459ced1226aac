// The desk's readings and transcript: rings of fixed size, however long the
// bench runs, and the line's bytes made printable.
#include "desk/desk_history.h"

#include <gtest/gtest.h>

namespace {

using sim::DeskHistory;

TEST(DeskHistory, KeepsTheLastSamplesAndLinesOnly) {
  DeskHistory h;
  const size_t samples = DeskHistory::kSamples + 25;
  for (size_t i = 0; i < samples; ++i) h.addSample({double(i), double(i), 0, 1, 30, 28, 50});
  std::vector<sim::DeskSample> kept = h.samples();
  ASSERT_EQ(kept.size(), DeskHistory::kSamples);
  EXPECT_EQ(kept.front().t, 25.0);
  EXPECT_EQ(kept.back().t, double(samples - 1));

  const uint64_t lines = DeskHistory::kLines * 3;
  for (uint64_t i = 1; i <= lines; ++i) h.addExchange("4dST;", i % 2 ? "53FM0;" : "", true);
  std::vector<sim::DeskLine> all = h.linesAfter(0);
  ASSERT_EQ(all.size(), DeskHistory::kLines);
  EXPECT_EQ(all.front().number, lines - DeskHistory::kLines + 1);
  EXPECT_EQ(all.back().number, lines);
  EXPECT_EQ(all.back().reply, "(silent)");
  // A page that has the first lines asks only for the newer ones.
  std::vector<sim::DeskLine> newer = h.linesAfter(lines - 3);
  ASSERT_EQ(newer.size(), 3u);
  EXPECT_EQ(newer.front().number, lines - 2);
  EXPECT_TRUE(h.linesAfter(lines).empty());
}

TEST(DeskHistory, ShowsTheLineBytesAsText) {
  const struct {
    std::string bytes;
    const char* shown;
  } cases[] = {
      {"4dST;", "4dST;"},
      {std::string("\x00\xFF#~", 4), "\\x00\\xFF#~"},
      {"a\\b\r\n", "a\\x5Cb\\x0D\\x0A"},
      {"", ""},
  };
  for (const auto& c : cases) {
    DeskHistory h;
    h.addExchange(c.bytes, c.bytes, false);
    ASSERT_EQ(h.linesAfter(0).size(), 1u);
    EXPECT_EQ(h.linesAfter(0).front().sent, c.shown);
    EXPECT_EQ(h.linesAfter(0).front().reply, c.bytes.empty() ? "(silent)" : c.shown);
  }
}

}  // namespace
