#include "settings/opt_set_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/stand_ins.h"
#include "support/test_root.h"

namespace {

TEST(OptSetFile, RemountFailureWritesNothing) {
  testing_support::TestRoot root;
  root.platform().answer("mount -o remount defaults,rw", [](const std::string&) {
    return plat::ShellResult{32, ""};
  });
  root.write("/opt/set/x.txt", "old\n");
  EXPECT_FALSE(WriteOptSetFile("/opt/set/x.txt", "new\n"));
  EXPECT_EQ(root.read("/opt/set/x.txt"), "old\n");
  std::vector<std::string> log = root.platform().logLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "error: can't mount rw /opt/set/ error 32");
}

// Only a file that cannot be opened leaves the partition writable; a write
// that fails once the file is open still ends with the read-only remount.
TEST(OptSetFile, ReadOnlyRemountUnlessTheOpenFailed) {
  struct Case {
    const char* dirInTheWay;  // a folder where the write needs a file
    bool remountedReadOnly;
  } cases[] = {
      {"/opt/set/sub", false},     // the new text cannot be opened in the missing folder
      {"/opt/set/x.txt", true},    // opened and written, cannot replace the old
  };
  for (const Case& c : cases) {
    testing_support::TestRoot root;
    root.write("/opt/set/keep.txt", "");
    ASSERT_EQ(mkdir(root.path(c.dirInTheWay).c_str(), 0755), 0);
    root.write(std::string(c.dirInTheWay) + "/inside", "");
    const std::string target =
        std::string(c.dirInTheWay) == "/opt/set/sub" ? "/opt/set/sub/none/x.txt" : "/opt/set/x.txt";
    EXPECT_FALSE(WriteOptSetFile(target, "new\n")) << c.dirInTheWay;
    std::vector<std::string> cmds = root.platform().commands();
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds.back() == "mount -v -n -o remount -r /opt/set", c.remountedReadOnly)
        << c.dirInTheWay;
  }
}

// A process killed in the middle of a write leaves the old file or the new
// one, never a mixture.
TEST(OptSetFile, KilledWriterLeavesWholeFile) {
  testing_support::TestRoot root;
  const std::string oldText(200000, 'a');
  const std::string newText(400000, 'b');
  root.write("/opt/set/big.txt", oldText);
  for (int round = 0; round < 20; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      if (write(ready[1], "g", 1) != 1) _exit(1);
      for (;;) WriteOptSetFile("/opt/set/big.txt", round % 2 ? oldText : newText);
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    usleep(static_cast<useconds_t>(200 + round * 300));  // kill at varying points of the write
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::string now = root.read("/opt/set/big.txt");
    EXPECT_TRUE(now == oldText || now == newText) << "round " << round << " size " << now.size();
  }
}

TEST(OptSetFile, TableLines) {
  testing_support::TestRoot root;
  std::string longLine(600, 'z');
  root.write("/opt/set/t.txt", "; comment\r\n1 2 3\r\n\n" + longLine + "\nlast");
  std::vector<std::string> got;
  FileRead outcome = FileRead::Missing;
  ASSERT_TRUE(ForEachTableLine(
      "/opt/set/t.txt", [&](const std::string& l) { got.push_back(l); }, &outcome));
  EXPECT_EQ(outcome, FileRead::Read);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], "1 2 3");
  EXPECT_EQ(got[1], "");
  EXPECT_EQ(got[2], std::string(511, 'z'));
  EXPECT_EQ(got[3], "last");
  EXPECT_FALSE(ForEachTableLine("/opt/set/none.txt", [](const std::string&) {}, &outcome));
  EXPECT_EQ(outcome, FileRead::Missing);
}

// Only a missing file is Missing; whatever else stands in a file's place is
// Unreadable, logged with its cause, read without blocking or spinning, and
// left as it is.
TEST(OptSetFile, WhatIsNotARegularFileIsUnreadable) {
  for (const testing_support::FileStandIn& c : testing_support::FileStandIns()) {
    SCOPED_TRACE(c.name);
    testing_support::TestRoot root;
    const std::string real = root.path("/opt/set/t.txt");
    c.make(real);
    const auto before = testing_support::Identity(real);
    int lines = 0;
    FileRead outcome = FileRead::Read;
    EXPECT_FALSE(ForEachLine("/opt/set/t.txt", 99, [&](const std::string&) { ++lines; }, &outcome));
    EXPECT_EQ(outcome, FileRead::Unreadable);
    EXPECT_EQ(lines, 0);
    EXPECT_TRUE(root.logged(std::string("can't read /opt/set/t.txt: ") + c.cause));
    EXPECT_EQ(testing_support::Identity(real), before);
  }
}

// A regular file beyond any settings file's size is read up to the bound,
// and the stop is logged.
TEST(OptSetFile, ReadingStopsAtTheSizeBound) {
  testing_support::TestRoot root;
  std::string row = "0123456789abcde\n";  // 16 bytes
  std::string text;
  while (text.size() < kSettingsFileMaxBytes + 4096) text += row;
  root.write("/opt/set/big.txt", text);
  size_t lines = 0;
  EXPECT_TRUE(ForEachLine("/opt/set/big.txt", 99, [&](const std::string&) { ++lines; }));
  EXPECT_EQ(lines, kSettingsFileMaxBytes / row.size());
  EXPECT_TRUE(root.logged("/opt/set/big.txt is larger than"));
}

// A killed writer's temporary files go at the next write of the same file;
// those of other files and look-alike names stay.
TEST(OptSetFile, LeftoverTemporaryFilesAreRemovedAtTheNextWrite) {
  testing_support::TestRoot root;
  const char* const gone[] = {"/opt/set/x.txt.tmp", "/opt/set/x.txt.tmp.Ab12Cd"};
  const char* const kept[] = {"/opt/set/y.txt.tmp.Ab12Cd", "/opt/set/x.txt.tmpl",
                              "/opt/set/x.txt.tmp.long-name"};
  for (const char* f : gone) root.write(f, "half");
  for (const char* f : kept) root.write(f, "other");
  ASSERT_TRUE(WriteOptSetFile("/opt/set/x.txt", "new\n"));
  EXPECT_EQ(root.read("/opt/set/x.txt"), "new\n");
  for (const char* f : gone) EXPECT_FALSE(root.exists(f)) << f;
  for (const char* f : kept) EXPECT_TRUE(root.exists(f)) << f;
}

// The new text is written under a name of its own, and the file ends with
// the mode asked for.
TEST(OptSetFile, WrittenFileHasTheModeAskedFor) {
  testing_support::TestRoot root;
  for (mode_t mode : {mode_t{0600}, mode_t{0644}}) {
    ASSERT_TRUE(WriteOptSetFile("/opt/set/m.txt", "m\n", mode));
    struct stat st {};
    ASSERT_EQ(stat(root.path("/opt/set/m.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode);
  }
}

}  // namespace
