#include "settings/opt_set_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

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

// One writer at a time for the whole partition: the menu, the keyboard
// thread, the link thread and the start-up all write here (the remounts
// have their spell below). The partition is one per machine, so the lock is
// one per process, like the partition itself.
std::mutex& writerLock() {
  static std::mutex lock;
  return lock;
}

constexpr const char* kTempMark = ".tmp";

std::string folderOf(const std::string& target) {
  size_t slash = target.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
}

std::string baseOf(const std::string& target) {
  size_t slash = target.find_last_of('/');
  return slash == std::string::npos ? target : target.substr(slash + 1);
}

// A temporary file of `base` is "<base>.tmp" (older writers) or
// "<base>.tmp.XXXXXX" (mkstemp's six characters).
bool isTempOf(const char* name, const std::string& base) {
  std::string stem = base + kTempMark;
  if (std::strncmp(name, stem.c_str(), stem.size()) != 0) return false;
  const char* rest = name + stem.size();
  return rest[0] == '\0' || (rest[0] == '.' && std::strlen(rest) == 7);
}

// Removes the temporary files a killed writer left beside `target`. Runs
// under the writer lock, so no temporary file of this process is in use.
void removeLeftovers(const std::string& target) {
  std::string folder = folderOf(target);
  std::string base = baseOf(target);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* e = readdir(dir))
    if (isTempOf(e->d_name, base)) stale.push_back(folder + e->d_name);
  closedir(dir);
  for (const std::string& f : stale) {
    if (unlink(f.c_str()) == 0) logInfo("removed %s left by an interrupted write", f.c_str());
  }
}

// Whether `target` may be replaced: there is no file, or a regular one that
// opens. A file that is there but cannot be read may still hold the
// operator's values (and a FIFO or a device is not ours to replace).
bool replaceable(const std::string& target) {
  int fd = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    logError("can't replace %s: %s", target.c_str(), std::strerror(errno));
    return false;
  }
  struct stat st {};
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  if (!regular) logError("can't replace %s: not a regular file", target.c_str());
  return regular;
}

// Writes the temporary file and renames it over the target.
Replace replaceFile(const std::string& target, const std::string& content, mode_t mode) {
  if (!replaceable(target)) return Replace::WriteFailed;
  removeLeftovers(target);
  // A name of its own, created exclusively: never a file another writer
  // (or a killed one) has open.
  std::string tmp = target + kTempMark + ".XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    logError("can't open %s for writing error %d", target.c_str(), errno);
    return Replace::OpenFailed;
  }
  // mkstemp creates the file for its owner only; a file holding the pass
  // phrase must end with exactly the mode asked for, others with theirs.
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
  int dfd = open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

namespace {
// The partition is writable while any writer needs it: the first remounts
// it read-write, the last read-only again. A writer that applies its file
// while the partition is still writable (the network restart) keeps it so
// that long without holding up the others' writes, and no writer's
// read-only remount falls in the middle of another's spell.
struct WritableSpell {
  std::mutex m;
  int holders = 0;
};
WritableSpell& spell() {
  static WritableSpell s;
  return s;
}

bool enterWritable() {
  WritableSpell& s = spell();
  std::lock_guard<std::mutex> lock(s.m);
  if (s.holders == 0 && !remountRw()) return false;
  ++s.holders;
  return true;
}

// `readOnlyAgain` false: a last holder leaves the partition as it is.
void leaveWritable(bool readOnlyAgain) {
  WritableSpell& s = spell();
  std::lock_guard<std::mutex> lock(s.m);
  if (--s.holders == 0 && readOnlyAgain) remountRo();
}
}  // namespace

bool WriteOptSetFile(const std::string& path, const std::string& content, mode_t mode) {
  return WriteOptSetFileThen(path, content, nullptr, mode);
}

bool WriteOptSetFileThen(const std::string& path, const std::string& content,
                         const std::function<void()>& whileWritable, mode_t mode) {
  if (!enterWritable()) return false;
  Replace done;
  {
    std::lock_guard<std::mutex> lock(writerLock());
    done = replaceFile(mapPath(path), content, mode);
  }
  if (done == Replace::Done && whileWritable) whileWritable();
  // A file that cannot be opened ends the write without the read-only
  // remount; once it was open, the partition goes back to read-only whatever
  // became of the write.
  leaveWritable(done != Replace::OpenFailed);
  return done == Replace::Done;
}

namespace {
bool appendRecord(const std::string& target, const std::string& record, const std::string& header,
                  mode_t mode) {
  // Without blocking: a FIFO in the log's place must not stop the caller.
  int fd =
      open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    logError("can't open %s for appending error %d", target.c_str(), errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    logError("%s is not a regular file, record dropped", target.c_str());
    close(fd);
    return false;
  }
  std::string text = record;
  if (!header.empty() && st.st_size == 0) text = header + record;
  bool ok = writeAll(fd, text) && fsync(fd) == 0;
  int err = errno;
  close(fd);
  if (!ok) logError("can't append to %s error %d", target.c_str(), err);
  return ok;
}
}  // namespace

bool AppendOptSetFile(const std::string& path, const std::string& record, const std::string& header,
                      mode_t mode) {
  if (!enterWritable()) return false;
  bool ok;
  {
    std::lock_guard<std::mutex> lock(writerLock());
    ok = appendRecord(mapPath(path), record, header, mode);
  }
  // The partition goes back to read-only whatever happened to the record.
  leaveWritable(true);
  return ok;
}

std::vector<size_t> RemoveOptSetFiles(const std::vector<std::string>& paths) {
  std::vector<size_t> failed;
  if (paths.empty()) return failed;
  if (!enterWritable()) {
    for (size_t i = 0; i < paths.size(); ++i) failed.push_back(i);
    return failed;
  }
  std::unique_lock<std::mutex> lock(writerLock());
  // Removed directly: no path ever reaches a shell command.
  for (size_t i = 0; i < paths.size(); ++i) {
    std::string target = mapPath(paths[i]);
    if (unlink(target.c_str()) != 0 && errno != ENOENT) {
      logError("can't remove %s error %d", target.c_str(), errno);
      failed.push_back(i);
    }
  }
  lock.unlock();
  leaveWritable(true);
  return failed;
}

bool RemoveOptSetFile(const std::string& path) { return RemoveOptSetFiles({path}).empty(); }

FileRead ReadSettingsFile(const std::string& path, std::string& text) {
  text.clear();
  std::string real = mapPath(path);
  // Without blocking, so that a FIFO in a file's place cannot hold the
  // reader; only regular files are read, so a device cannot feed it forever.
  int fd = open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return FileRead::Missing;
    logError("can't read %s: %s", path.c_str(), std::strerror(errno));
    return FileRead::Unreadable;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    logError("can't read %s: not a regular file", path.c_str());
    close(fd);
    return FileRead::Unreadable;
  }
  char buf[65536];
  bool cut = false;
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      logError("can't read %s: %s", path.c_str(), std::strerror(errno));
      close(fd);
      text.clear();
      return FileRead::Unreadable;
    }
    if (n == 0) break;
    size_t room = kSettingsFileMaxBytes - text.size();
    if (static_cast<size_t>(n) > room) {
      text.append(buf, room);
      cut = true;
      break;
    }
    text.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  if (cut)
    logError("%s is larger than %zu bytes, no settings file is: the rest is not read", path.c_str(),
             kSettingsFileMaxBytes);
  return FileRead::Read;
}

bool ForEachLine(const std::string& path, size_t maxLen,
                 const std::function<void(const std::string&)>& line, FileRead* outcome) {
  std::string all;
  FileRead got = ReadSettingsFile(path, all);
  if (outcome != nullptr) *outcome = got;
  if (got != FileRead::Read) return false;
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find('\n', pos);
    size_t stop = end == std::string::npos ? all.size() : end;
    // A line longer than maxLen is cut there; a NUL byte ends its text.
    std::string text = all.substr(pos, std::min(stop - pos, maxLen));
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    line(text);
    pos = stop + 1;
  }
  return true;
}

bool ForEachTableLine(const std::string& path, const std::function<void(const std::string&)>& line,
                      FileRead* outcome) {
  return ForEachLine(
      path, 511,
      [&](const std::string& l) {
        if (!l.empty() && l[0] == ';') return;
        line(l);
      },
      outcome);
}
