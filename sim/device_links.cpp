#include "device_links.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace sim {

namespace {

bool fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// The target of the symlink at `path`, empty when it is none.
std::string linkTarget(const std::string& path) {
  char target[512];
  ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

const char* kindOf(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a file";
}

}  // namespace

DeviceLinks::DeviceLinks(std::string root)
    : root_(std::move(root)), record_(root_ + "/var/run/hfamp-bench.links") {}

DeviceLinks::~DeviceLinks() {
  if (fd_ >= 0) ::close(fd_);
}

bool DeviceLinks::claim(std::string* error) {
  std::lock_guard<std::mutex> lock(m_);
  if (fd_ >= 0) return true;
  if (!claimError_.empty()) return fail(error, claimError_);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(record_).parent_path(), ec);
  int fd = ::open(record_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    claimError_ = "cannot open " + record_ + ": " + std::strerror(errno);
    return fail(error, claimError_);
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    claimError_ = errno == EWOULDBLOCK
                      ? "another hfamp-bench runs on this root (" + record_ +
                            " is held); stop it first, or give this one its own --root DIR"
                      : "cannot lock " + record_ + ": " + std::strerror(errno);
    return fail(error, claimError_);
  }
  fd_ = fd;
  // No bench runs here: every link an earlier one recorded is a leftover
  // (it was killed), pointing to a terminal that may be someone else's now.
  // The record is a file like any other: only links under the root are
  // taken from it, and only its first 64 KiB are read.
  std::string text(64 * 1024, '\0');
  ssize_t n = ::pread(fd_, text.data(), text.size(), 0);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string path = line.substr(0, tab);
    bool underRoot = path.compare(0, root_.size() + 1, root_ + "/") == 0 &&
                     path.find("/../") == std::string::npos;
    if (underRoot && linkTarget(path) == line.substr(tab + 1)) ::unlink(path.c_str());
  }
  save();
  return true;
}

DeviceLinks::Free DeviceLinks::prepare(const std::string& path, const std::string& peer,
                                       std::string* error) {
  std::lock_guard<std::mutex> lock(m_);
  auto held = links_.find(path);
  if (held != links_.end()) {
    fail(error, path + " is already the " + held->second.peer +
                    "'s (the setup puts two simulated peers on one path); the " + peer +
                    "'s link there is left out");
    return Free::kHeldByPeer;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return Free::kYes;
  const std::string advice = "; remove it, or leave that path to an outside program with --no-sim " + peer;
  if (S_ISLNK(st.st_mode)) {
    std::string to = linkTarget(path);
    struct stat live {};
    // A dangling link into /dev/pts opens nothing: the simulator replaces it.
    if (to.compare(0, 9, "/dev/pts/") == 0 && stat(path.c_str(), &live) != 0) return Free::kYes;
    fail(error, path + " -> " + to + " is not a link this bench made" + advice);
    return Free::kForeign;
  }
  fail(error, path + " exists and is " + kindOf(st.st_mode) + ", not a link this bench made" +
                  advice);
  return Free::kForeign;
}

void DeviceLinks::placed(const std::string& path, const std::string& device,
                         const std::string& peer) {
  std::lock_guard<std::mutex> lock(m_);
  links_[path] = Link{device, peer};
  save();
}

void DeviceLinks::removeAll() {
  std::lock_guard<std::mutex> lock(m_);
  for (const auto& [path, link] : links_)
    if (linkTarget(path) == link.device) ::unlink(path.c_str());
  links_.clear();
  save();
}

void DeviceLinks::save() {
  if (fd_ < 0) return;
  std::string text;
  for (const auto& [path, link] : links_) {
    // A name the record cannot hold stays unrecorded: the next start then
    // reports it instead of replacing it.
    if (path.find_first_of("\t\n") != std::string::npos) continue;
    text += path + "\t" + link.device + "\n";
  }
  if (ftruncate(fd_, 0) != 0) return;
  ssize_t n = pwrite(fd_, text.data(), text.size(), 0);
  (void)n;
}

}  // namespace sim
