// What may stand where a settings file should be without being one: the
// cases of the tests of unreadable files.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct FileStandIn {
  const char* name;
  // Makes the stand-in at the real path `path` (a failure fails the test).
  void (*make)(const std::string& path);
  // The cause the reader logs for it.
  const char* cause;
};

// A FIFO, a device, a folder and a symbolic-link loop.
const std::vector<FileStandIn>& FileStandIns();

// What lstat says of `path`: inode and mode (0, 0 when there is nothing),
// to show that a stand-in was left as it was.
std::pair<unsigned long, unsigned> Identity(const std::string& path);

}  // namespace testing_support
