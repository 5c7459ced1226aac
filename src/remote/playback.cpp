/*
 * Runs the playback thread. th_scrivi opens the device named in AudioOut, sets its hardware and
 * then its software parameters, marks playback ready and serves one client at a time. It closes
 * and reopens the device between clients while EnableWrite stays '1' and the program runs.
 * serveClient waits for the login and for playStarted, primes and starts the device, then hands
 * over to feed, which writes 48-frame periods through playPeriod. Any failure ends in
 * ExitAUDIOwrite, which shares status_th_scrivi and playbackPcm with the thread so that the device
 * is closed once.
 */
#include "remote/playback.h"

#include <cstring>

#include "core/works.h"
#include "platform/platform.h"
#include "protection/errors.h"
#include "remote/play_ring.h"
#include "remote/sound_device.h"

namespace {

// 1 once the device is open, so that the exit knows to close it.
bool status_th_scrivi = false;

// The device's period: 4 ring periods (192 frames, 4 ms).
constexpr int kDevicePeriod = 4 * kPeriodFrames;
// The longest wait for the device between two periods.
constexpr int kDeviceWaitMs = 100;

// Playback goes on only while EnableWrite is '1' and the program runs. ExitAUDIOwrite clears the
// first, which ends th_scrivi's loop.
bool enabled(Works& w) { return w.setup->EnableWrite == '1' && w.proc.running != 0; }

// Logs `failure` with the library's text for a negative err and returns false; otherwise it logs
// `done` when one is given. Because the calls are chained with &&, the first failing call skips
// all the later ones.
bool step(int err, const char* failure, const char* done) {
  if (err < 0) {
    logError(failure, snd_strerror(err));
    return false;
  }
  if (done != nullptr) logInfo("%s", done);
  return true;
}

bool hardware(Works& w, snd_pcm_t* pcm) {
  RemoteState& r = w.remote;
  snd_pcm_hw_params_t* hw = nullptr;
  if (!step(snd_pcm_hw_params_malloc(&hw),
            "cannot allocate playback hardware parameter structure (%s)", nullptr))
    return false;
  unsigned int rate = static_cast<unsigned int>(r.sampleRate.load());
  // The ring size is the 4 × 48 = 192-frame device period times AudioBuffers: with AudioBuffers 4
  // the request is 768 frames. The _near setters may settle on other sizes.
  snd_pcm_uframes_t buffer = static_cast<snd_pcm_uframes_t>(kDevicePeriod * r.AudioBuffers);
  snd_pcm_uframes_t period = kDevicePeriod;
  char rateDone[64], bufferFail[64], periodFail[64];
  // The doubled %% leaves a %s for step to fill with the error text.
  std::snprintf(bufferFail, sizeof bufferFail, "th_scrivi Cannot set buffersize %d (%%s)",
                static_cast<int>(buffer));
  std::snprintf(periodFail, sizeof periodFail, "th_scrivi Cannot set periodsize %d (%%s)",
                kDevicePeriod);
  bool ok = step(snd_pcm_hw_params_any(pcm, hw),
                 "cannot initialize playback hardware parameter structure (%s)", nullptr) &&
            step(snd_pcm_hw_params_set_rate_resample(pcm, hw, 1),
                 "th_scrivi cannot set playback resample to yes (%s)", nullptr) &&
            step(snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED),
                 "th_scrivi cannot set playback access type (%s)", nullptr) &&
            step(snd_pcm_hw_params_set_format(pcm, hw,
                                              static_cast<snd_pcm_format_t>(r.sampleFormat.load())),
                 "th_scrivi cannot set playback sample format (%s)", nullptr);
  if (ok) {
    // The device may take a rate near the one asked for; rateDone logs the rate it actually took.
    int err = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr);
    std::snprintf(rateDone, sizeof rateDone, "th_scrivi playback hw_params rate set to %u", rate);
    ok = step(err, "th_scrivi cannot set playback sample rate (%s)", rateDone) &&
         step(snd_pcm_hw_params_set_channels(pcm, hw, 2), "Cannot set playback channel count (%s)",
              "th_scrivi playback hw_params number of channels set to 2") &&
         step(snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer), bufferFail, nullptr) &&
         step(snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr), periodFail,
              nullptr) &&
         step(snd_pcm_hw_params(pcm, hw), "th_scrivi cannot set playback parameters (%s)", nullptr);
  }
  snd_pcm_hw_params_free(hw);
  return ok;
}

bool software(Works& w, snd_pcm_t* pcm) {
  RemoteState& r = w.remote;
  snd_pcm_sw_params_t* sw = nullptr;
  if (!step(snd_pcm_sw_params_malloc(&sw),
            "th_scrivi cannot allocate playback software parameter structure (%s)", nullptr))
    return false;
  bool ok = snd_pcm_sw_params_current(pcm, sw) >= 0;
  // The device would start by itself once AudioBuffers − 1 device periods are queued (576 frames
  // when AudioBuffers is 4). avail_min then wakes snd_pcm_wait only when a whole 192-frame device
  // period is free.
  if (ok &&
      snd_pcm_sw_params_set_start_threshold(
          pcm, sw, static_cast<snd_pcm_uframes_t>(kDevicePeriod * (r.AudioBuffers - 1))) < 0) {
    logError("th_scrivi start threshold not successful");
    ok = false;
  }
  if (ok && snd_pcm_sw_params_set_avail_min(pcm, sw, kDevicePeriod) < 0) {
    logError("th_scrivi avail min not successful");
    ok = false;
  }
  if (ok) {
    // The ring's writer slot and read period restart at zero with each newly configured device.
    r.playWriteSlot = 0;
    r.playReadPeriod = 0;
    ok = step(snd_pcm_sw_params(pcm, sw), "th_scrivi cannot set playback parameters (%s)", nullptr);
  }
  snd_pcm_sw_params_free(sw);
  return ok;
}

// Writes one period of the ring (or silence before the prefill is done),
// starting the device again after an under-run; false when the device
// fails otherwise.
bool playPeriod(RemoteState& r, snd_pcm_t* pcm) {
  uint32_t frames[kPeriodFrames];
  TakePlayPeriod(r, frames);
  snd_pcm_sframes_t n = snd_pcm_writei(pcm, frames, kPeriodFrames);
  if (n < kPeriodFrames) {
    // -EPIPE is an under-run: it is counted, the device is prepared again and the same period is
    // written once more. A failed retry is only traced, and the period still advances.
    if (n == -EPIPE) {
      ++r.audioUnderruns;
      snd_pcm_prepare(pcm);
      n = snd_pcm_writei(pcm, frames, kPeriodFrames);
      trace("3");
      if (n < 0)
        trace("Mic 2 send error %d (%s)", static_cast<int>(n), snd_strerror(static_cast<int>(n)));
    } else {
      // Any other error or short write returns false without AdvancePlayPeriod, so the read
      // position stays where it was.
      trace("Mic 3 send error %d (%s)", static_cast<int>(n), snd_strerror(static_cast<int>(n)));
      return false;
    }
  }
  AdvancePlayPeriod(r);
  return true;
}

// Feeds the device from the ring while the client stays logged in.
void feed(Works& w, snd_pcm_t* pcm) {
  RemoteState& r = w.remote;
  while (r.wsConnected == 1 && w.proc.running != 0) {
    snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
    // A negative avail is an error code. The device is prepared again and given one period taken
    // at the read position, which is not advanced here; then avail is read afresh.
    if (avail < 0) {
      const int err = static_cast<int>(avail);
      logError("prepare to output audio interface failed %d (%d - %s)", r.playReadPeriod.load(),
               err, snd_strerror(err));
      if (err == -EPIPE) ++r.audioUnderruns;
      snd_pcm_prepare(pcm);
      uint32_t frames[kPeriodFrames];
      TakePlayPeriod(r, frames);
      snd_pcm_sframes_t n = snd_pcm_writei(pcm, frames, kPeriodFrames);
      trace("1");
      if (n < 0)
        trace("Mic 1 send error %d (%s)", static_cast<int>(n), snd_strerror(static_cast<int>(n)));
      continue;
    }
    // With less than one period of room, the loop waits up to 100 ms for the device to free more.
    if (avail < kPeriodFrames) {
      snd_pcm_wait(pcm, kDeviceWaitMs);
      continue;
    }
    // Writes as many whole periods as avail holds: avail 200 gives four writes (192 frames) and
    // leaves 8 frames for the next pass.
    while (avail >= kPeriodFrames && r.wsConnected == 1) {
      if (!playPeriod(r, pcm)) {
        snd_pcm_wait(pcm, kDeviceWaitMs);
        break;
      }
      avail -= kPeriodFrames;
    }
  }
}

// One client: waits for its login and its first audio, plays until it
// goes. False after an error exit.
bool serveClient(Works& w, snd_pcm_t* pcm) {
  RemoteState& r = w.remote;
  while (r.wsConnected == 0 && enabled(w)) sleepMs(10);
  // Reached when EnableWrite goes off or the program stops before a login. Returning true lets
  // th_scrivi's loop see this and end.
  if (!enabled(w)) return true;
  int err;
  while ((err = snd_pcm_prepare(pcm)) < 0 && w.proc.running != 0) {
    logError("th_scrivi cannot prepare output audio interface for use (%s)", snd_strerror(err));
    sleepMs(1000);
  }
  logInfo("th_scrivi output audio interface prepared");
  // The prefill; a client that goes before its audio leaves it unfinished.
  while (r.playStarted == 0 && r.wsConnected == 1 && w.proc.running != 0) sleepMs(1);
  // Primes the device with the ring's first 192 frames, read straight from playRing, before
  // starting it by hand. The result of that write is not checked.
  if (r.playStarted != 0) {
    uint32_t prime[kDevicePeriod];
    for (int i = 0; i < kDevicePeriod; ++i)
      prime[i] = r.playRing[i].load(std::memory_order_relaxed);
    snd_pcm_writei(pcm, prime, kDevicePeriod);
    if (snd_pcm_start(pcm) < 0) {
      logError("th_scrivi start handler not successful");
      ExitAUDIOwrite(w);
      return false;
    }
    logInfo("th_scrivi pcm callback started");
    feed(w, pcm);
  }
  logInfo("th_scrivi output audio interface to be stopped");
  // An -EBADFD from drain is taken as a normal end; any other error takes the error exit.
  if ((err = snd_pcm_drain(pcm)) < 0 && err != -EBADFD) {
    logError("th_scrivi cannot drain playback pcm handler (%s)", snd_strerror(err));
    ExitAUDIOwrite(w);
    return false;
  }
  return true;
}

}  // namespace

void ExitAUDIOwrite(Works& w) {
  logError("th_scrivi ERR");
  trace("th_scrivi ERR\n");
  AddErrore(w, kErrAudioWrite);
  // exchange hands the handle out only once, and it is closed only when status_th_scrivi shows
  // that this thread opened it.
  snd_pcm_t* pcm = w.remote.playbackPcm.exchange(nullptr);
  if (status_th_scrivi && pcm != nullptr) snd_pcm_close(pcm);
  status_th_scrivi = false;
  w.remote.RemoteBlocked = 1;
  w.remote.playbackReady = 0;
  w.setup->EnableWrite = '0';
}

void th_scrivi(Works& w) {
  RemoteState& r = w.remote;
  status_th_scrivi = false;
  r.playbackReady = 0;
  sleepMs(3000);
  while (enabled(w)) {
    // One byte longer than AudioOut, so that a full, unterminated field still gets its terminator.
    char device[sizeof w.setup->AudioOut + 1];
    SoundDeviceName(w.setup->AudioOut, sizeof w.setup->AudioOut, device, sizeof device);
    snd_lib_error_set_handler(MyError);
    snd_pcm_t* pcm = nullptr;
    int attempts = 0;
    int err = OpenSoundDevice(w, &pcm, device, SND_PCM_STREAM_PLAYBACK, &attempts);
    if (err < 0) {
      // An open that fails because the program stopped returns without the error exit.
      if (w.proc.running == 0) return;
      logError("th_scrivi cannot open output audio device %s (%s)", device, snd_strerror(err));
      trace("cannot open output audio device %s (%s)\n", device, snd_strerror(err));
      ExitAUDIOwrite(w);
      return;
    }
    logInfo("output audio interface %s opened", device);
    status_th_scrivi = true;
    r.playbackPcm = pcm;
    if (!hardware(w, pcm) || !software(w, pcm)) {
      ExitAUDIOwrite(w);
      return;
    }
    sleepMs(2);
    r.playbackReady = 1;
    // A false result means the error exit has already closed the device and cleared playbackPcm,
    // so the thread just returns.
    if (!serveClient(w, pcm)) return;
    r.playbackReady = 0;
    r.playbackPcm = nullptr;
    snd_pcm_close(pcm);
    status_th_scrivi = false;
    logInfo("th_scrivi output audio interface closed");
  }
  // EnableWrite switched off: the program ends (a stop on the way out
  // leaves it as it is).
  if (w.proc.running != 0) w.proc.running = 0;
}
