/*
 * Tests the removal of the marker files kRootMarkerPath and kSetMarkerPath by DeleteLastGoodLink,
 * AggFWThread and RemoteConnection. Each marker is removed only while its partition is remounted
 * writable, so the tests compare the shell commands the test platform recorded. They also cover
 * what is kept when a remount ends with status 32.
 */
#include "system/service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/works.h"
#include "support/fresh_works.h"

namespace {

using Commands = std::vector<std::string>;

const Commands kRootRemounts = {"/bin/mount -o remount defaults,rw /",
                                "/bin/mount -o remount defaults,ro /"};
const Commands kSetRemounts = {"mount -o remount defaults,rw /opt/set",
                               "mount -v -n -o remount -r /opt/set"};

// Concatenates two command lists in order to build the expected remount sequences.
Commands joined(const Commands& a, const Commands& b) {
  Commands c = a;
  c.insert(c.end(), b.begin(), b.end());
  return c;
}

class Service : public ::testing::Test, public testing_support::FreshWorks {
 protected:
  void markers(bool rootMarker, bool setMarker) {
    if (rootMarker) root.write(kRootMarkerPath, "");
    if (setMarker) root.write(kSetMarkerPath, "");
  }
};

// The root partition is remounted only when its marker exists, while the /opt/set pair runs in
// every case; other files such as /opt/keep must survive.
TEST(ServiceMarkers, RemovedUnderTheirRemounts) {
  struct Case {
    bool rootMarker;
    bool setMarker;
    Commands commands;
  } cases[] = {
      {true, true, joined(kRootRemounts, kSetRemounts)},
      // Without "/opt/good" only "/opt/set/good" is removed.
      {false, true, kSetRemounts},
      {true, false, joined(kRootRemounts, kSetRemounts)},
      {false, false, kSetRemounts},
  };
  for (const Case& c : cases) {
    testing_support::FreshWorks f;
    f.root.write("/opt/keep", "");
    if (c.rootMarker) f.root.write(kRootMarkerPath, "");
    if (c.setMarker) f.root.write(kSetMarkerPath, "");
    DeleteLastGoodLink(f.w);
    EXPECT_FALSE(f.root.exists(kRootMarkerPath));
    EXPECT_FALSE(f.root.exists(kSetMarkerPath));
    EXPECT_TRUE(f.root.exists("/opt/keep"));
    EXPECT_EQ(f.root.platform().commands(), c.commands) << c.rootMarker << c.setMarker;
    // The trailing number in the closing trace is the result, 0 whenever every remount succeeds.
    EXPECT_EQ(f.traced("**** DELETE /OPT/GOOD EXIST !!\n"), c.rootMarker);
    EXPECT_TRUE(f.traced("END AGG FW 0..\n"));
  }
}

TEST_F(Service, RootThatStaysReadOnlyKeepsItsMarker) {
  markers(true, true);
  // Exit 32 from the root's writable remount keeps the root marker and skips its read-only
  // remount, but the /opt/set marker is still handled.
  root.platform().answer("/bin/mount -o remount defaults,rw /", [](const std::string&) {
    return plat::ShellResult{32, ""};
  });
  DeleteLastGoodLink(w);
  EXPECT_TRUE(root.exists(kRootMarkerPath));
  EXPECT_TRUE(logged("can't mount rw /opt/set/ error 32"));
  // The controller's own marker goes all the same.
  EXPECT_FALSE(root.exists(kSetMarkerPath));
  EXPECT_EQ(root.platform().commands(),
            joined({"/bin/mount -o remount defaults,rw /"}, kSetRemounts));
}

TEST_F(Service, SetPartitionThatStaysReadOnlyIsReported) {
  markers(false, true);
  root.platform().answer("mount -o remount defaults,rw /opt/set", [](const std::string&) {
    return plat::ShellResult{32, ""};
  });
  DeleteLastGoodLink(w);
  EXPECT_TRUE(root.exists(kSetMarkerPath));
  // A failing /opt/set remount shows up as -1 in the closing trace.
  EXPECT_TRUE(traced("END AGG FW -1..\n"));
}

TEST_F(Service, StartConfirmedAfterThirtySeconds) {
  markers(true, true);
  int64_t start = root.platform().monotonicMs();
  AggFWThread(w);
  // AggFWThread waits at least 30000 ms on the platform's monotonic clock before it removes the
  // markers.
  EXPECT_GE(root.platform().monotonicMs() - start, 30000);
  EXPECT_FALSE(root.exists(kRootMarkerPath));
  EXPECT_FALSE(root.exists(kSetMarkerPath));
}

TEST_F(Service, ClosingEarlyLeavesTheMarkers) {
  markers(true, true);
  // Clearing running before the call makes the thread return without removing anything or running
  // any command.
  w.proc.running = 0;
  AggFWThread(w);
  EXPECT_TRUE(root.exists(kRootMarkerPath));
  EXPECT_TRUE(root.exists(kSetMarkerPath));
  EXPECT_TRUE(root.platform().commands().empty());
}

TEST_F(Service, RemoteShellAfterTheMarkers) {
  markers(false, true);
  RemoteConnection(w);
  // The remote shell starts only after the /opt/set marker has been removed under its remounts.
  EXPECT_EQ(root.platform().commands(), joined(kSetRemounts, {"/opt/sshshell"}));
  EXPECT_TRUE(traced("launching ssh\n"));
  EXPECT_TRUE(logged("launching ssh"));
  EXPECT_TRUE(logged("launched ssh"));
}

}  // namespace
