/*
 * Provides the sound-device helpers shared by capture and playback: a silent error handler, name
 * copying and opening with retries.
 */
#include "remote/sound_device.h"

#include <cstring>

#include "core/works.h"
#include "platform/platform.h"

namespace {

constexpr int kOpenAttempts = 100;
constexpr int kOpenRetryMs = 100;

}  // namespace

void MyError(const char*, int, const char*, int, const char*, ...) {}

// Copies up to the first NUL within `size` bytes, cut to outSize − 1 and always terminated. For
// example, 8 unterminated bytes copied into a 9-byte out give 8 characters and the NUL.
void SoundDeviceName(const char* field, int size, char* out, int outSize) {
  int n = static_cast<int>(strnlen(field, static_cast<size_t>(size)));
  if (n > outSize - 1) n = outSize - 1;
  std::memcpy(out, field, static_cast<size_t>(n));
  out[n] = '\0';
}

int OpenSoundDevice(Works& w, snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream,
                    int* attempts) {
  int err = -ENODEV;
  *attempts = 0;
  while (*attempts < kOpenAttempts && w.proc.running != 0) {
    ++*attempts;
    err = snd_pcm_open(pcm, name, stream, 0);
    if (err >= 0) return 0;
    sleepMs(kOpenRetryMs);
  }
  return err;
}
