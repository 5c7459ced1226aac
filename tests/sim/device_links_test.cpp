// The record of the bench's device links: what a start takes away, what it
// refuses, and one bench per root.
#include "device_links.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/test_root.h"

namespace {

namespace fs = std::filesystem;

bool present(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// A start takes away only what an earlier bench recorded under this root
// and what still points where it was made to.
TEST(DeviceLinks, StartRemovesTheLeftoversOfAnEarlierBenchOnly) {
  testing_support::TempFolder dir;
  testing_support::TempFolder elsewhere;
  const std::string root = dir.path("/r");
  struct Entry {
    std::string path;
    const char* recorded;  // the target the record names
    const char* actual;    // the link's target now
    bool removed;
  } entries[] = {
      {root + "/dev/ttyAMA0", "/dev/pts/77", "/dev/pts/77", true},
      {root + "/dev/ttyUSB0", "/dev/pts/78", "/dev/pts/3", false},  // someone changed it
      {elsewhere.path("/ttyUSB1"), "/dev/pts/79", "/dev/pts/79", false},  // not under the root
      {root + "/dev/../../ttyX", "/dev/pts/80", "/dev/pts/80", false},
  };
  std::string record;
  fs::create_directories(root + "/dev");
  for (const Entry& e : entries) {
    ASSERT_EQ(symlink(e.actual, e.path.c_str()), 0) << e.path;
    record += e.path + "\t" + e.recorded + "\n";
  }
  dir.write("/r/var/run/hfamp-bench.links", record + "no tab here\n");

  sim::DeviceLinks links(root);
  std::string error;
  ASSERT_TRUE(links.claim(&error)) << error;
  for (const Entry& e : entries) EXPECT_EQ(present(e.path), !e.removed) << e.path;
  EXPECT_EQ(dir.read("/r/var/run/hfamp-bench.links"), "");

  // A second bench on the root is refused while this one holds it.
  sim::DeviceLinks second(root);
  EXPECT_FALSE(second.claim(&error));
  EXPECT_NE(error.find("another hfamp-bench runs on this root"), std::string::npos) << error;
}

TEST(DeviceLinks, APathIsFreeOnlyWhenNothingButADeadTerminalLinkIsThere) {
  testing_support::TempFolder dir;
  const std::string root = dir.path("/r");
  fs::create_directories(root + "/dev");
  sim::DeviceLinks links(root);
  std::string error;
  ASSERT_TRUE(links.claim(&error)) << error;
  links.placed(root + "/dev/ttyUSB1", "/dev/pts/5", "board");

  struct Case {
    const char* name;
    std::string path;
    std::function<void(const std::string&)> make;
    sim::DeviceLinks::Free free;
    const char* says;
  } cases[] = {
      {"nothing", root + "/dev/ttyAMA0", [](const std::string&) {}, sim::DeviceLinks::Free::kYes,
       ""},
      {"a dead terminal's link", root + "/dev/ZARNSER",
       [](const std::string& p) { ASSERT_EQ(symlink("/dev/pts/987654", p.c_str()), 0); },
       sim::DeviceLinks::Free::kYes, ""},
      {"another peer's link", root + "/dev/ttyUSB1", [](const std::string&) {},
       sim::DeviceLinks::Free::kHeldByPeer, "is already the board's"},
      {"a link to a live device", root + "/dev/ttyUSB2",
       [](const std::string& p) { ASSERT_EQ(symlink("/dev/null", p.c_str()), 0); },
       sim::DeviceLinks::Free::kForeign, "-> /dev/null is not a link this bench made"},
      {"a regular file", root + "/dev/ZARN817",
       [&](const std::string& p) { dir.write(p.substr(dir.root().size()), "x"); },
       sim::DeviceLinks::Free::kForeign, "exists and is a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(c.path);
    error.clear();
    EXPECT_EQ(links.prepare(c.path, "cat", &error), c.free);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }

  // What the bench placed goes when it ends; another file stays.
  ASSERT_EQ(symlink("/dev/pts/5", (root + "/dev/ttyUSB1").c_str()), 0);
  links.removeAll();
  EXPECT_FALSE(present(root + "/dev/ttyUSB1"));
  EXPECT_TRUE(present(root + "/dev/ttyUSB2"));
}

}  // namespace
