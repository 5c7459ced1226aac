// What hfamp-remote needs of the operator's machine beyond sockets: a
// pseudo-terminal for the CAT port and a terminal without echo for the pass
// phrase. Linux (POSIX) here; another system replaces this file alone.
#pragma once

#include <cstddef>
#include <string>

namespace remote_client {

// A pseudo-terminal in raw mode. The other side (the name, or a link to
// it) is for the operator's logging or rig-control program; this side is
// read and written through masterFd(). The client keeps the other side open
// too, so that reads wait for data instead of failing while no program has
// it open.
class CatPty {
 public:
  CatPty() = default;
  ~CatPty();
  CatPty(const CatPty&) = delete;
  CatPty& operator=(const CatPty&) = delete;

  // Opens it; `link` (may be empty) becomes a symbolic link to its name,
  // replacing an earlier link there. False with `why` on failure.
  bool open(const std::string& link, std::string& why);
  int masterFd() const { return master_; }
  const std::string& name() const { return name_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
  std::string link_;
};

// Reads one line from the controlling terminal with echo off, after
// writing `prompt` to it; false when there is no terminal.
bool ReadHiddenLine(const std::string& prompt, std::string& line);

// Acknowledges what the amplifier sends at once instead of after the
// usual delay: the amplifier writes each frame as it comes, small ones held
// back until the previous one is acknowledged, so a delayed acknowledgement
// would hold a heartbeat's echo up to 40 ms. Set again after every read.
void AckPromptly(int fd);

// Fills `out` with `n` random bytes from the system; false when it has none.
bool RandomBytes(void* out, size_t n);

// Whether the file may be read or written by others than its owner.
bool OthersMayRead(const std::string& path);

}  // namespace remote_client
