// The bench's answers for the information program and the update scripts.
#include "system_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench.h"
#include "support/test_root.h"
#include "system/update.h"

namespace {

// Builds an argv with a fixed program name in slot 0, so ParseBenchOptions reads the options from
// index 1 on as it would from a real command line. The string literals are cast to char* only to
// fit the char** parameter.
bool parse(std::vector<const char*> args, sim::BenchOptions& o, std::string& error) {
  std::vector<char*> argv{const_cast<char*>("hfamp-bench")};
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  return sim::ParseBenchOptions(static_cast<int>(argv.size()), argv.data(), o, error);
}

TEST(SystemServices, BenchOptionsChooseTheAnswers) {
  testing_support::TempFolder dir;
  dir.write("/failed.txt", "no space left\nZARNE ERR 28\n");
  const std::string transcript = dir.path("/failed.txt");
  sim::BenchOptions o;
  std::string error;
  // The transcript file is written before parsing. A --getpack path that does not exist is refused
  // at parse time, and --getpack2 is given the same kind of file path.
  ASSERT_TRUE(parse({"--root", dir.root().c_str(), "--lan", "ETH0 192.168.1.100", "--offer",
                     "01.035 001.021", "--getpack2", transcript.c_str()},
                    o, error))
      << error;
  sim::Bench bench(o);
  // my_zarn prints the offer line before the LAN line, each ending in a newline. With no --getpack
  // option, the first script answers ALLOK, while --getpack2 answers with the transcript's whole
  // text.
  EXPECT_EQ(bench.platform().shell("my_zarn").output, "01.035 001.021\nETH0 192.168.1.100\n");
  EXPECT_EQ(bench.platform().shell(kGetpackScript).output, "ALLOK\n");
  EXPECT_EQ(bench.platform().shell(kGetpack2Script).output, "no space left\nZARNE ERR 28\n");
  // Chosen while the bench runs.
  bench.services().setConnection("No Conn");
  bench.services().setOffer("");
  EXPECT_EQ(bench.platform().shell("my_zarn").output, "No Conn\n");
}

TEST(SystemServices, BadOptionsAreRefused) {
  // Every entry must fail with a message: an option with no value, an empty LAN text, a value
  // holding a newline, or a transcript that does not exist.
  const std::vector<std::vector<const char*>> bad = {
      {"--lan"},
      {"--lan", ""},
      {"--lan", "a\nb"},
      {"--offer", "1\n2"},
      {"--getpack", "/nonexistent/transcript"},
      {"--getpack2"},
  };
  for (const auto& args : bad) {
    sim::BenchOptions o;
    std::string error;
    EXPECT_FALSE(parse(args, o, error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
  sim::BenchOptions o;
  std::string error;
  ASSERT_TRUE(parse({}, o, error));
  EXPECT_EQ(o.lanText, "No Conn");
  EXPECT_EQ(o.offer, "");
}

TEST(SystemServices, PlacesMissingFilesOnly) {
  testing_support::TempFolder dir;
  dir.write("/opt/set/interfaces", "address 10.0.0.1\n");
  // The interfaces file already present keeps its text, while the missing files are created.
  sim::PlaceSystemFiles(dir.root());
  EXPECT_EQ(dir.read("/opt/set/interfaces"), "address 10.0.0.1\n");
  EXPECT_TRUE(dir.exists("/opt/good"));
  EXPECT_TRUE(dir.exists("/opt/set/good"));
}

}  // namespace
