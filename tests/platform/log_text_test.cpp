// What reaches the system log from files and lines: one printable line per
// message.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/test_root.h"

namespace {

// Each case traces PrintableLogText: a final "\n" or "\r\n" is dropped, while an inner CR or LF, a
// tab, NUL, ESC and DEL become "\r", "\n", "\t" or "\xNN" escapes. Bytes above 0x7f pass
// untouched, so UTF-8 survives.
TEST(LogText, ControlCharactersAreEscapedAndLineEndsGo) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain text", "plain text"},
      {"timeout -1\n", "timeout -1"},
      {"ends with both\r\n", "ends with both"},
      {"a\rb", "a\\rb"},
      {"two\nlines", "two\\nlines"},
      {"\x1b[2Jcleared", "\\x1b[2Jcleared"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"tab\there", "tab\\there"},
      {"del\x7f", "del\\x7f"},
      {"25\xC2\xB0"
       "C stays UTF-8",
       "25\xC2\xB0"
       "C stays UTF-8"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableLogText(c.in), c.out) << c.out;
}

TEST(LogText, BytesOfAFileReachTheLogEscaped) {
  testing_support::TestRoot root;
  // The trailing CR is followed by the closing quote in the formatted message, so it is escaped
  // rather than dropped as a line end.
  const std::string fromFile = "\x1b]0;title\x07line\r";
  logError("bad value \"%s\"", fromFile.c_str());
  logInfo("%s", "ok\n");
  EXPECT_TRUE(root.logged("error: bad value \"\\x1b]0;title\\x07line\\r\"", true));
  EXPECT_TRUE(root.logged("info: ok", true));
  // No stored line keeps any byte below 0x20.
  for (const std::string& line : root.platform().logLines())
    for (char c : line) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << line;
}

}  // namespace
