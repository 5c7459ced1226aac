// The relay cuts the transceiver's CAT replies into lines ending with ';'.
#include "links/cat_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds one byte at a time; feed() returns true when a line ends, and the line is copied out by
// count so that zero bytes inside it survive.
std::vector<std::string> collect(const std::string& bytes) {
  CatLineCollector c;
  std::vector<std::string> lines;
  for (char b : bytes)
    if (c.feed(b)) lines.emplace_back(c.line(), static_cast<size_t>(c.count()));
  return lines;
}

TEST(CatLine, LinesUpToTheirSemicolon) {
  // 199 'x' plus ';' makes exactly 200 bytes and is kept; 200 'x' with no ';' is dropped together
  // with everything up to the next ';'.
  const std::string x199(199, 'x');
  const std::string x200(200, 'x');
  const std::string x450(450, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"one reply", "FA00014070000;", {"FA00014070000;"}},
      {"two in one burst", "FA00007074000;MD2;", {"FA00007074000;", "MD2;"}},
      {"a lone ';'", ";", {";"}},
      {"no ';' yet", "FA0001", {}},
      {"200 bytes with the ';' last", x199 + ";", {x199 + ";"}},
      {"200 bytes without ';': dropped with its tail", x200 + "tail;IF;", {"IF;"}},
      {"far over 200 bytes", x450 + ";FA00014070000;", {"FA00014070000;"}},
      {"binary bytes pass as they are", std::string("A\0\xFF;", 4), {std::string("A\0\xFF;", 4)}},
  };
  for (const Case& c : cases) EXPECT_EQ(collect(c.bytes), c.lines) << c.what;
}

}  // namespace
