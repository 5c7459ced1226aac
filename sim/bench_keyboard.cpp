#include "bench_keyboard.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace sim {

BenchKeyboard::~BenchKeyboard() { stop(); }

// A second start while open succeeds without touching `where`. Any failure leaves the keyboard
// unstarted.
bool BenchKeyboard::start(const std::string& where, std::string* error) {
  std::lock_guard<std::mutex> lock(m_);
  if (fd_ >= 0) return true;
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what;
    return false;
  };
  std::error_code ec;
  // A failure here is not reported on its own; it shows up as the mkfifo error below.
  std::filesystem::create_directories(std::filesystem::path(where).parent_path(), ec);
  struct stat st {};
  // lstat does not follow a link, so a link at the path counts as "not a FIFO".
  if (lstat(where.c_str(), &st) == 0) {
    if (!S_ISFIFO(st.st_mode)) return fail(where + " exists and is not the bench's keyboard FIFO");
  } else if (mkfifo(where.c_str(), 0600) != 0) {
    return fail("cannot make " + where + ": " + std::strerror(errno));
  }
  // Read-write: the open does not wait for a reader, and the FIFO never
  // looks unplugged while the bench runs.
  fd_ = ::open(where.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return fail("cannot open " + where + ": " + std::strerror(errno));
  path_ = where;
  return true;
}

// The unlink removes the FIFO, so a reader of that path sees the keyboard go away.
void BenchKeyboard::stop() {
  std::lock_guard<std::mutex> lock(m_);
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(path_.c_str());
}

bool BenchKeyboard::writeRaw(const void* bytes, size_t n) {
  std::lock_guard<std::mutex> lock(m_);
  if (fd_ < 0) return false;
  // A short write counts as a failure; with O_NONBLOCK a full FIFO returns -1 instead of blocking.
  return ::write(fd_, bytes, n) == static_cast<ssize_t>(n);
}

bool BenchKeyboard::tap(uint16_t code) {
  // All four events share one timestamp, as one tap.
  input_event events[4] = {};
  timeval now{};
  gettimeofday(&now, nullptr);
  const struct {
    uint16_t type, code;
    int32_t value;
  } parts[4] = {
      {EV_KEY, code, 1}, {EV_SYN, SYN_REPORT, 0}, {EV_KEY, code, 0}, {EV_SYN, SYN_REPORT, 0}};
  for (int i = 0; i < 4; ++i) {
    events[i].input_event_sec = now.tv_sec;
    events[i].input_event_usec = now.tv_usec;
    events[i].type = parts[i].type;
    events[i].code = parts[i].code;
    events[i].value = parts[i].value;
  }
  // One write below the FIFO's atomic size: the reader never sees half a tap.
  return writeRaw(events, sizeof events);
}

int BenchKeyboard::codeOf(const std::string& name) {
  static const struct {
    const char* name;
    int code;
  } keys[] = {{"F1", KEY_F1},   {"F2", KEY_F2},   {"F3", KEY_F3},   {"F4", KEY_F4},
              {"F10", KEY_F10}, {"F11", KEY_F11}, {"F12", KEY_F12}, {"PrintScreen", KEY_SYSRQ}};
  for (const auto& k : keys)
    if (name == k.name) return k.code;
  return -1;
}

}  // namespace sim
