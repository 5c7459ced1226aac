// The bench's sound card: card 1 ("hw:1"), whose capture side is the
// transceiver's audio and whose playback side records what the controller
// plays. The card itself is an ALSA plugin (sim/sound/bench_pcm.cpp) that
// the controller's sound library loads through the configuration written
// here; this side holds the state the two share (sim/sound/sound_shared.h).
#pragma once

#include <string>

#include "sound/sound_shared.h"

namespace sim {

class BenchSound {
 public:
  BenchSound() = default;
  ~BenchSound();
  BenchSound(const BenchSound&) = delete;
  BenchSound& operator=(const BenchSound&) = delete;

  // Writes "sound/asound.conf" and the shared state under `root`, and points
  // this process's sound library at that configuration. Without the plugin
  // next to the program the configuration names no card: every device
  // fails to open, as on a unit without its sound card. False (with the
  // reason) when the files cannot be made.
  bool start(const std::string& root, std::string* error);

  // Null before start.
  SoundShared* shared() { return shared_; }
  const std::string& recordingPath() const { return recording_; }
  bool cardPresent() const { return cardPresent_; }

 private:
  SoundShared* shared_ = nullptr;
  std::string recording_;
  bool cardPresent_ = false;
};

// Where the plugin is: next to the running program.
std::string SoundPluginPath();

}  // namespace sim
