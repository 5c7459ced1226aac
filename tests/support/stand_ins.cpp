/*
 * Builds, once and on the first call, the table of non-regular files that can stand at a settings
 * path, each with its maker and logged cause; Identity reads a path's inode and mode without
 * following links.
 */
#include "support/stand_ins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

const std::vector<FileStandIn>& FileStandIns() {
  static const std::vector<FileStandIn> cases = {
      {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "not a regular file"},
      {"device", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
       "not a regular file"},
      {"folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); },
       "not a regular file"},
      {"link loop", [](const std::string& p) { ASSERT_EQ(symlink(p.c_str(), p.c_str()), 0); },
       "Too many levels of symbolic links"},
  };
  return cases;
}

std::pair<unsigned long, unsigned> Identity(const std::string& path) {
  struct stat st {};
  // lstat reports a link's own inode rather than that of its target.
  if (lstat(path.c_str(), &st) != 0) return {0, 0};
  return {static_cast<unsigned long>(st.st_ino), static_cast<unsigned>(st.st_mode)};
}

}  // namespace testing_support
