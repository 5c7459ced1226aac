/*
 * Sets up the bench's sound card for one run. start() creates a "sound" folder under the root and
 * maps a "state" file the exact size of one SoundShared. It fills that state with a 1000 Hz tone
 * at level 8000 and empties the playback recording. It then writes an asound.conf that names the
 * plugin only when SoundPluginPath() finds it readable. Last it sets ALSA_CONFIG_PATH to that
 * file, so it has to run before the controller's sound library is used.
 */
#include "bench_sound.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

namespace sim {

namespace {

constexpr const char* kPluginFile = "libasound_module_pcm_hfamp.so";

// realpath gives the configuration absolute paths; when it fails, for example on a root that does
// not exist, the text comes back unchanged.
std::string absolute(const std::string& path) {
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf) == nullptr) return path;
  return buf;
}

}  // namespace

std::string SoundPluginPath() {
  char exe[PATH_MAX];
  // readlink does not add a terminator, so the string is built from the length n; a failed or
  // empty read yields an empty path.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  std::string dir(exe, static_cast<size_t>(n));
  // Keeps everything up to the last '/', so "/x/bin/sim" becomes "/x/bin/" plus the plugin name;
  // with no slash, npos + 1 wraps to 0 and only the file name is left.
  dir.erase(dir.rfind('/') + 1);
  return dir + kPluginFile;
}

BenchSound::~BenchSound() {
  if (shared_ != nullptr) munmap(shared_, sizeof(SoundShared));
}

bool BenchSound::start(const std::string& root, std::string* error) {
  const std::string dir = absolute(root) + "/sound";
  // The result is ignored: an existing folder is fine, and any other failure shows up when the
  // state file is opened.
  mkdir(dir.c_str(), 0755);
  const std::string state = dir + "/state";
  recording_ = dir + "/playback.raw";
  const int fd = open(state.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // O_TRUNC and then ftruncate leave a zero-filled file of exactly sizeof(SoundShared) bytes.
  if (fd < 0 || ftruncate(fd, sizeof(SoundShared)) != 0) {
    if (error != nullptr) *error = "cannot make " + state + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  void* m = mmap(nullptr, sizeof(SoundShared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping outlives the descriptor; the destructor unmaps it.
  close(fd);
  if (m == MAP_FAILED) {
    if (error != nullptr) *error = "cannot map " + state + ": " + std::strerror(errno);
    return false;
  }
  shared_ = new (m) SoundShared{};
  shared_->size = sizeof(SoundShared);
  shared_->source = static_cast<int32_t>(SoundSource::kTone);
  shared_->toneHz = 1000;
  shared_->level = 8000;
  shared_->magic = SoundShared::kMagic;
  // A fresh recording for each run.
  std::ofstream(recording_, std::ios::trunc);

  const std::string plugin = SoundPluginPath();
  // Without the plugin the conf holds only the header comment, so no card is defined.
  cardPresent_ = access(plugin.c_str(), R_OK) == 0;
  const std::string conf = dir + "/asound.conf";
  std::ofstream out(conf, std::ios::trunc);
  out << "# The bench's sound card 1: the transceiver's audio and the recording\n"
         "# of what the controller plays.\n";
  if (cardPresent_) {
    out << "pcm_type.hfamp {\n  lib \"" << plugin << "\"\n}\n"
        << "pcm.hw {\n"
           "  @args [ CARD DEV SUBDEV ]\n"
           "  @args.CARD { type string }\n"
           "  @args.DEV { type integer default 0 }\n"
           "  @args.SUBDEV { type integer default -1 }\n"
           "  type hfamp\n"
           "  card $CARD\n"
           "  device $DEV\n"
           "  state \""
        << state << "\"\n  record \"" << recording_ << "\"\n}\n";
  }
  out.close();
  // Write errors buffered until close are caught here, after close().
  if (!out) {
    if (error != nullptr) *error = "cannot write " + conf;
    return false;
  }
  // Before any thread of the controller uses the sound library.
  setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
  return true;
}

}  // namespace sim
