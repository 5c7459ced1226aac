#include "settings/opt_set_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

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
      {"/opt/set/x.txt.tmp", false},  // the new text cannot be opened
      {"/opt/set/x.txt", true},       // opened and written, cannot replace the old
  };
  for (const Case& c : cases) {
    testing_support::TestRoot root;
    root.write("/opt/set/keep.txt", "");
    ASSERT_EQ(mkdir(root.path(c.dirInTheWay).c_str(), 0755), 0);
    root.write(std::string(c.dirInTheWay) + "/inside", "");
    EXPECT_FALSE(WriteOptSetFile("/opt/set/x.txt", "new\n")) << c.dirInTheWay;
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
  ASSERT_TRUE(ForEachTableLine("/opt/set/t.txt", [&](const std::string& l) { got.push_back(l); }));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], "1 2 3");
  EXPECT_EQ(got[1], "");
  EXPECT_EQ(got[2], std::string(511, 'z'));
  EXPECT_EQ(got[3], "last");
  EXPECT_FALSE(ForEachTableLine("/opt/set/none.txt", [](const std::string&) {}));
}

}  // namespace
