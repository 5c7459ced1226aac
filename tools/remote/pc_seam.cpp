/*
 * Wraps the Linux calls the client needs outside sockets. These are a raw pseudo-terminal pair
 * with an optional symbolic link to its slave, and an echo-free line read from /dev/tty. They also
 * include random bytes from getrandom, TCP_QUICKACK on a socket and a permission check on a file.
 * CatPty owns its two descriptors and the link it made, and its destructor releases whichever
 * exist, even after a failed open().
 */
#include "pc_seam.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace remote_client {

CatPty::~CatPty() {
  // link_ is set only after symlink succeeds, so only a link this object made is removed.
  if (!link_.empty()) ::unlink(link_.c_str());
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

bool CatPty::open(const std::string& link, std::string& why) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    why = std::string("no pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) {
    why = std::string("no pseudo-terminal name: ") + std::strerror(errno);
    return false;
  }
  name_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) {
    why = "cannot open " + name_ + ": " + std::strerror(errno);
    return false;
  }
  // Raw: no echo of the program's commands, no line discipline between
  // the program and the amplifier. A program may set its own modes.
  termios t{};
  if (tcgetattr(slave_, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
  }
  if (!link.empty()) {
    struct stat st {};
    if (lstat(link.c_str(), &st) == 0) {
      // A regular file or directory at the path is left alone; only an existing link is replaced.
      if (!S_ISLNK(st.st_mode)) {
        why = link + " exists and is not a link: not replaced";
        return false;
      }
      ::unlink(link.c_str());
    }
    if (symlink(name, link.c_str()) != 0) {
      why = "cannot link " + link + " to " + name_ + ": " + std::strerror(errno);
      return false;
    }
    link_ = link;
  }
  return true;
}

bool ReadHiddenLine(const std::string& prompt, std::string& line) {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  termios old{};
  const bool isTerm = tcgetattr(fd, &old) == 0;
  if (isTerm) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also discards any input typed before the prompt.
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  ssize_t w = ::write(fd, prompt.data(), prompt.size());
  (void)w;
  line.clear();
  char c;
  bool ok = false;
  // A read that ends before CR or LF, at end of file or on an error, returns false with the
  // partial line in `line`.
  while (::read(fd, &c, 1) == 1) {
    if (c == '\n' || c == '\r') {
      ok = true;
      break;
    }
    line += c;
  }
  if (isTerm) tcsetattr(fd, TCSAFLUSH, &old);
  w = ::write(fd, "\n", 1);
  ::close(fd);
  return ok;
}

bool RandomBytes(void* out, size_t n) {
  auto* p = static_cast<unsigned char*>(out);
  size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(p + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    // Zero from getrandom, or any failure but an interrupt, ends the loop with false.
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

void AckPromptly(int fd) {
  int on = 1;
  // Linux does not keep TCP_QUICKACK set, hence the call after every read.
  setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

bool OthersMayRead(const std::string& path) {
  struct stat st {};
  // Any group or other permission bit counts, write and execute included; a file that cannot be
  // stat'ed gives false.
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

}  // namespace remote_client
