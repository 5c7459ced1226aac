// Several threads writing files under /opt/set at once: the menu, the
// keyboard thread, the link thread and the start-up all do.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "settings/opt_set_file.h"
#include "support/test_root.h"

namespace {

// The text of write `n` of writer `who`: one repeated mark, so that a read
// shows at once whether it is whole.
std::string textOf(int who, int n) {
  std::string mark = "w" + std::to_string(who) + "n" + std::to_string(n) + ";";
  std::string text;
  while (text.size() < 6000) text += mark;
  return text + "\n";
}

bool whole(const std::string& text) {
  size_t semi = text.find(';');
  if (semi == std::string::npos || text.empty() || text.back() != '\n') return false;
  std::string mark = text.substr(0, semi + 1);
  std::string expect;
  while (expect.size() < 6000) expect += mark;
  return text == expect + "\n";
}

TEST(OptSetFileThreads, EveryReadWholeEveryWriteLanded) {
  testing_support::TestRoot root;
  // The partition as the writers see it: a second read-write remount before
  // the read-only one means two writers inside the bracket at once.
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  root.platform().answer("mount -o remount defaults,rw", [&](const std::string&) {
    if (inside.fetch_add(1) != 0) ++overlaps;
    return plat::ShellResult{0, ""};
  });
  root.platform().answer("mount -v -n -o remount -r", [&](const std::string&) {
    inside.fetch_sub(1);
    return plat::ShellResult{0, ""};
  });
  constexpr int kRounds = 150;
  // Writers 0 and 1 share one file; 2 and 3 have one each.
  const std::vector<std::string> files = {"/opt/set/same.txt", "/opt/set/same.txt",
                                          "/opt/set/own2.txt", "/opt/set/own3.txt"};
  root.write("/opt/set/same.txt", textOf(9, 0));
  std::atomic<int> failedWrites{0};
  std::atomic<int> tornReads{0};
  std::atomic<int> reads{0};
  std::atomic<bool> writing{true};
  std::vector<std::thread> writers;
  for (int who = 0; who < static_cast<int>(files.size()); ++who)
    writers.emplace_back([&, who] {
      for (int n = 1; n <= kRounds; ++n)
        if (!WriteOptSetFile(files[static_cast<size_t>(who)], textOf(who, n))) ++failedWrites;
    });
  std::thread reader([&] {
    while (writing) {
      std::string text;
      if (ReadSettingsFile("/opt/set/same.txt", text) != FileRead::Read || !whole(text))
        ++tornReads;
      ++reads;
    }
  });
  for (std::thread& t : writers) t.join();
  writing = false;
  reader.join();
  EXPECT_EQ(failedWrites, 0);
  EXPECT_EQ(tornReads, 0) << "of " << reads.load();
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(inside, 0);
  // Each file holds the last write of one of its writers, and no temporary
  // file is left behind.
  std::string same = root.read("/opt/set/same.txt");
  EXPECT_TRUE(same == textOf(0, kRounds) || same == textOf(1, kRounds));
  EXPECT_EQ(root.read("/opt/set/own2.txt"), textOf(2, kRounds));
  EXPECT_EQ(root.read("/opt/set/own3.txt"), textOf(3, kRounds));
  for (const auto& e : std::filesystem::directory_iterator(root.path("/opt/set")))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

}  // namespace
