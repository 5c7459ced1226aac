/*
 * Runs the capture side of remote audio. th_leggi opens the AudioIn device, and configure sets its
 * hardware parameters and prepares it. stream then reads chunks and passes each to
 * sendWebSockAudioFrame until EnableRead leaves '1' or the program stops. The open handle is
 * published in capturePcm, and ExitAUDIOread takes it with an atomic exchange; status_th_leggi
 * records whether this thread opened it. Every failure ends in ExitAUDIOread, while a normal end
 * drops and closes the device here.
 */
#include "remote/capture.h"

#include <cstdlib>
#include <cstring>

#include "core/works.h"
#include "platform/platform.h"
#include "protection/errors.h"
#include "remote/senders.h"
#include "remote/sound_device.h"

namespace {

// 1 once the device is open, so that the exit knows to close it.
bool status_th_leggi = false;

// The capture channels from InChannels: 1 or 2 (2 for anything else).
int channelsOf(const char* field) {
  // Only the first two characters count: "1" or "01" give 1, and "2" or "ab" give 2.
  char text[3] = {field[0], field[1], '\0'};
  return std::atoi(text) == 1 ? 1 : 2;
}

// Sets one hardware parameter: logs `done` or the failure and returns
// false.
bool step(int err, const char* failure, const char* done) {
  // `failure` is used as the format for the ALSA error text, so it must hold exactly one %s.
  if (err < 0) {
    logError(failure, snd_strerror(err));
    return false;
  }
  logInfo("%s", done);
  return true;
}

bool configure(Works& w, snd_pcm_t* pcm) {
  RemoteState& r = w.remote;
  snd_pcm_hw_params_t* hw = nullptr;
  if (!step(snd_pcm_hw_params_malloc(&hw),
            "cannot allocate capture hardware parameter structure (%s)",
            "capture hw_params allocated"))
    return false;
  // The stored rate is the one asked for. set_rate_near may change it, and the rate granted is
  // written back to sampleRate.
  unsigned int rate = static_cast<unsigned int>(r.sampleRate.load());
  const unsigned int channels = static_cast<unsigned int>(r.captureChannels.load());
  char rateDone[64], channelsDone[64];
  bool ok = step(snd_pcm_hw_params_any(pcm, hw),
                 "cannot initialize capture hardware parameter structure (%s)",
                 "capture hw_params initialized") &&
            step(snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED),
                 "cannot set capture access type (%s)",
                 "capture hw_params access SND_PCM_ACCESS_RW_INTERLEAVED set") &&
            step(snd_pcm_hw_params_set_format(pcm, hw,
                                              static_cast<snd_pcm_format_t>(r.sampleFormat.load())),
                 "cannot set capture sample format (%s)",
                 "capture hw_params SND_PCM_FORMAT_S16_LE format set");
  if (ok) {
    int err = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr);
    if (err >= 0) r.sampleRate = static_cast<int32_t>(rate);
    std::snprintf(rateDone, sizeof rateDone, "capture hw_params rate set to %u", rate);
    ok = step(err, "cannot set capture sample rate (%s)", rateDone);
  }
  if (ok) {
    std::snprintf(channelsDone, sizeof channelsDone,
                  "capture hw_params number of channels set to %u", channels);
    ok = step(snd_pcm_hw_params_set_channels(pcm, hw, channels),
              "cannot set capture channel count (%s)", channelsDone) &&
         step(snd_pcm_hw_params(pcm, hw), "cannot set capture parameters (%s)",
              "capture hw_params set");
  }
  // The structure is freed on every path after its allocation, before the result is checked;
  // prepare runs only when every setting was applied.
  snd_pcm_hw_params_free(hw);
  if (!ok) return false;
  logInfo("capture hw_params freed");
  return step(snd_pcm_prepare(pcm), "cannot prepare capture audio interface for use (%s)",
              "capture audio interface prepared");
}

// Reads chunks and sends them while EnableRead is '1'; false on a failed
// read. One channel is sent as two (each sample twice): the "SO" frames
// always carry stereo.
bool stream(Works& w, snd_pcm_t* pcm) {
  RemoteState& r = w.remote;
  // channelsOf makes this 1 or 2, so `in` holds kPlaySlotFramesMax frames in either case.
  const int channels = r.captureChannels;
  int16_t in[kPlaySlotFramesMax * 2];
  int16_t stereo[kPlaySlotFramesMax * 2];
  while (w.setup->EnableRead == '1' && w.proc.running != 0) {
    int frames = r.captureFrames;
    // An out-of-range chunk size falls back to the largest: 0 and kPlaySlotFramesMax + 1 both read
    // kPlaySlotFramesMax frames.
    if (frames < 1 || frames > kPlaySlotFramesMax) frames = kPlaySlotFramesMax;
    int done = 0;
    // readi may return fewer frames than asked, so the loop goes on at the next interleaved
    // position until the chunk is full. Any negative result ends the stream with no retry.
    while (done < frames) {
      snd_pcm_sframes_t n =
          snd_pcm_readi(pcm, in + done * channels, static_cast<snd_pcm_uframes_t>(frames - done));
      if (n < 0) {
        logError("error reading pcm handler (%s)", snd_strerror(static_cast<int>(n)));
        return false;
      }
      done += static_cast<int>(n);
    }
    const int16_t* chunk = in;
    if (channels == 1) {
      // Example: mono samples a, b become a, a, b, b.
      for (int i = 0; i < frames; ++i) stereo[2 * i] = stereo[2 * i + 1] = in[i];
      chunk = stereo;
    }
    ++r.audioChunksCaptured;
    sendWebSockAudioFrame(w, reinterpret_cast<const uint8_t*>(chunk), frames);
  }
  return true;
}

}  // namespace

void ExitAUDIOread(Works& w) {
  trace("th_leggi ERR\n");
  // The exchange hands the handle to a single caller; any other caller sees null and skips the
  // device calls.
  snd_pcm_t* pcm = w.remote.capturePcm.exchange(nullptr);
  if (pcm != nullptr) {
    snd_pcm_drop(pcm);
    snd_pcm_drain(pcm);
  }
  AddErrore(w, kErrAudioRead);
  // The device is closed only when this thread opened it. After a failed open, status_th_leggi is
  // false and pcm is null.
  if (status_th_leggi && pcm != nullptr) snd_pcm_close(pcm);
  status_th_leggi = false;
  // Every error exit blocks remote operation and sets EnableRead to '0'.
  w.remote.RemoteBlocked = 1;
  w.setup->EnableRead = '0';
}

void th_leggi(Works& w) {
  RemoteState& r = w.remote;
  // The buffer is one byte longer than AudioIn, which leaves room for a terminator after a full
  // field.
  char device[sizeof w.setup->AudioIn + 1];
  SoundDeviceName(w.setup->AudioIn, sizeof w.setup->AudioIn, device, sizeof device);
  r.captureChannels = channelsOf(w.setup->InChannels);
  // The flag is reset on each start, so an exit before the open does not close a device.
  status_th_leggi = false;
  snd_lib_error_set_handler(MyError);
  runShell("/usr/bin/myamixer");

  snd_pcm_t* pcm = nullptr;
  int attempts = 0;
  int err = OpenSoundDevice(w, &pcm, device, SND_PCM_STREAM_CAPTURE, &attempts);
  if (err < 0) {
    // While the program is stopping, a failed open returns without the error exit.
    if (w.proc.running == 0) return;
    logError("cannot open capture audio device '%s' (%s) after %d/10\"", device, snd_strerror(err),
             attempts);
    ExitAUDIOread(w);
    return;
  }
  logInfo("capture audio interface %s opened", device);
  status_th_leggi = true;
  r.capturePcm = pcm;
  if (!configure(w, pcm) || !stream(w, pcm)) {
    ExitAUDIOread(w);
    return;
  }
  // The handle is withdrawn before the drop, so the normal close owns it. If the drop fails, the
  // handle is put back so that ExitAUDIOread closes it.
  r.capturePcm = nullptr;
  if ((err = snd_pcm_drop(pcm)) < 0) {
    logError("cannot drop capture pcm handler (%s)", snd_strerror(err));
    r.capturePcm = pcm;
    ExitAUDIOread(w);
    return;
  }
  logInfo("capture audio interface closed");
  snd_pcm_close(pcm);
  status_th_leggi = false;
  w.setup->EnableRead = '0';
  trace("th_leggi END\n");
}
