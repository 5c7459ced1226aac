#include "settings/opt_set_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {
bool writeAll(int fd, const std::string& s) {
  const char* p = s.data();
  size_t left = s.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

enum class Replace { Done, OpenFailed, WriteFailed };

// Writes the temporary file and renames it over the target.
Replace replaceFile(const std::string& target, const std::string& content, mode_t mode) {
  std::string tmp = target + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    logError("can't open %s for writing error %d", target.c_str(), errno);
    return Replace::OpenFailed;
  }
  // The mode given to open is reduced by the umask; a file holding the pass
  // phrase must end with exactly the mode asked for.
  fchmod(fd, mode);
  bool ok = writeAll(fd, content) && fsync(fd) == 0;
  int err = errno;
  close(fd);
  if (!ok || rename(tmp.c_str(), target.c_str()) != 0) {
    if (ok) err = errno;
    logError("can't write %s error %d", target.c_str(), err);
    unlink(tmp.c_str());
    return Replace::WriteFailed;
  }
  // Make the rename itself durable.
  std::string dir = target.substr(0, target.find_last_of('/') + 1);
  int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return Replace::Done;
}

// Every remount failure goes to the system log and, for the rw one, to the
// error stream as well.
bool remountRw() {
  plat::ShellResult rw = runShell("mount -o remount defaults,rw /opt/set");
  if (rw.status != 0) {
    logError("can't mount rw /opt/set/ error %d", rw.status);
    trace("can't mount rw /opt/set/ error %d\n", rw.status);
    return false;
  }
  return true;
}

void remountRo() {
  plat::ShellResult ro = runShell("mount -v -n -o remount -r /opt/set");
  if (ro.status != 0) logError("can't mount ro /opt/set/ error %d", ro.status);
}
}  // namespace

bool WriteOptSetFile(const std::string& path, const std::string& content, mode_t mode) {
  if (!remountRw()) return false;
  Replace done = replaceFile(mapPath(path), content, mode);
  // A file that cannot be opened ends the write without the read-only
  // remount; once it was open, the partition goes back to read-only whatever
  // became of the write.
  if (done == Replace::OpenFailed) return false;
  remountRo();
  return done == Replace::Done;
}

namespace {
bool appendRecord(const std::string& target, const std::string& record, const std::string& header,
                  mode_t mode) {
  int fd = open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) {
    logError("can't open %s for appending error %d", target.c_str(), errno);
    return false;
  }
  struct stat st {};
  std::string text = record;
  if (!header.empty() && fstat(fd, &st) == 0 && st.st_size == 0) text = header + record;
  bool ok = writeAll(fd, text) && fsync(fd) == 0;
  int err = errno;
  close(fd);
  if (!ok) logError("can't append to %s error %d", target.c_str(), err);
  return ok;
}
}  // namespace

bool AppendOptSetFile(const std::string& path, const std::string& record, const std::string& header,
                      mode_t mode) {
  if (!remountRw()) return false;
  bool ok = appendRecord(mapPath(path), record, header, mode);
  // The partition goes back to read-only whatever happened to the record.
  remountRo();
  return ok;
}

std::vector<size_t> RemoveOptSetFiles(const std::vector<std::string>& paths) {
  std::vector<size_t> failed;
  if (paths.empty()) return failed;
  if (!remountRw()) {
    for (size_t i = 0; i < paths.size(); ++i) failed.push_back(i);
    return failed;
  }
  // Removed directly: no path ever reaches a shell command.
  for (size_t i = 0; i < paths.size(); ++i) {
    std::string target = mapPath(paths[i]);
    if (unlink(target.c_str()) != 0 && errno != ENOENT) {
      logError("can't remove %s error %d", target.c_str(), errno);
      failed.push_back(i);
    }
  }
  remountRo();
  return failed;
}

bool RemoveOptSetFile(const std::string& path) { return RemoveOptSetFiles({path}).empty(); }

bool ForEachLine(const std::string& path, size_t maxLen,
                 const std::function<void(const std::string&)>& line) {
  FILE* f = std::fopen(mapPath(path).c_str(), "rb");
  if (f == nullptr) return false;
  std::string text;
  bool cut = false;
  int c;
  auto flush = [&] {
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    line(text);
    text.clear();
    cut = false;
  };
  while ((c = std::fgetc(f)) != EOF) {
    if (c == '\n') {
      flush();
      continue;
    }
    if (text.size() < maxLen)
      text.push_back(static_cast<char>(c));
    else
      cut = true;
  }
  if (!text.empty() || cut) flush();
  std::fclose(f);
  return true;
}

bool ForEachTableLine(const std::string& path,
                      const std::function<void(const std::string&)>& line) {
  return ForEachLine(path, 511, [&](const std::string& l) {
    if (!l.empty() && l[0] == ';') return;
    line(l);
  });
}
