// What the capture and the playback thread share about their sound
// devices: the library's error handler and the opening with retries.
#pragma once

#include <alsa/asoundlib.h>

struct Works;

// Installed as the sound library's error handler: the library's own
// messages are not wanted, every failure is reported by its caller.
void MyError(const char* file, int line, const char* function, int err, const char* fmt, ...);

// The device name held in a setup text field (not always terminated).
void SoundDeviceName(const char* field, int size, char* out, int outSize);

// Opens `name` in blocking mode: up to 100 attempts 100 ms apart, fewer
// when the program stops meanwhile. Returns 0 with the handle, or the last
// error; `attempts` receives the attempts made.
int OpenSoundDevice(Works& works, snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream,
                    int* attempts);
