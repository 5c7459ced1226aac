// The bench's sound card, as an ALSA external I/O plugin loaded by the
// controller's own sound library ("pcm.hw" of the configuration the bench
// writes). It keeps the pace of a real card: its poll descriptor is a timer
// that fires once a period, and its position follows the monotonic clock at
// the configured rate from the moment the stream starts.
//   - Capture makes the transceiver's audio (a tone, a voice-like sound or
//     silence, with clicks on request) frame by frame as the clock passes.
//   - Playback takes what the controller writes and appends it to a
//     recording, as the clock passes; when the controller falls behind, the
//     stream stops with an under-run (-EPIPE), as a card's does, and the
//     recording gets the silence that was heard until the next start.
// Only card 1 exists: any other "hw:N" fails to open as on the unit.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "sound_shared.h"

namespace {

constexpr unsigned kRate = 48000;
constexpr int kClickFrames = 48;

uint64_t nowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}

struct BenchPcm {
  snd_pcm_ioplug_t io{};
  int timer = -1;
  sim::SoundShared* shared = nullptr;
  int record = -1;
  // Frames the card has played or captured since the stream was prepared,
  // and frames the controller has handed over (playback) or that were
  // made for it (capture).
  uint64_t done = 0;
  uint64_t handed = 0;
  uint64_t startNs = 0;
  bool running = false;
  // When the last under-run stopped playback (0: none since the open).
  uint64_t stoppedNs = 0;
  // Playback: the frames handed over and not yet played.
  std::vector<int16_t> pending;
  size_t pendingAt = 0;
  // Capture: the generator's position (frames since the open) and the click
  // being made.
  uint64_t made = 0;
  int clickLeft = 0;
};

BenchPcm* self(snd_pcm_ioplug_t* io) { return static_cast<BenchPcm*>(io->private_data); }

void appendRecord(BenchPcm* p, const int16_t* frames, size_t n) {
  if (p->record < 0 || n == 0) return;
  const char* b = reinterpret_cast<const char*>(frames);
  size_t left = n * 4;
  while (left > 0) {
    ssize_t w = write(p->record, b, left);
    if (w <= 0) return;
    b += w;
    left -= static_cast<size_t>(w);
  }
  p->shared->framesRecorded += n;
}

void recordSilence(BenchPcm* p, uint64_t frames) {
  static const int16_t zeros[2 * 480] = {};
  while (frames > 0) {
    const size_t n = frames > 480 ? 480 : static_cast<size_t>(frames);
    appendRecord(p, zeros, n);
    frames -= n;
  }
}

// The sample of the transceiver's audio at frame `n` (both channels).
int16_t sourceSample(BenchPcm* p, uint64_t n) {
  sim::SoundShared& s = *p->shared;
  const double t = static_cast<double>(n) / kRate;
  const double level = s.level.load();
  double v = 0;
  switch (static_cast<sim::SoundSource>(s.source.load())) {
    case sim::SoundSource::kTone:
      v = level * std::sin(2 * M_PI * s.toneHz.load() * t);
      break;
    case sim::SoundSource::kVoice: {
      // A 140 Hz voice with its formant-like harmonics, in syllables of
      // 250 ms with a pause between words.
      const double syllable = 0.5 - 0.5 * std::cos(2 * M_PI * 4 * t);
      const double word = std::fmod(t, 2.0) < 1.6 ? 1.0 : 0.0;
      const double f0 = 140 * (1 + 0.05 * std::sin(2 * M_PI * 0.7 * t));
      double h = 0;
      const double weights[] = {1.0, 0.6, 0.8, 0.5, 0.3, 0.35, 0.15, 0.1};
      for (int k = 0; k < 8; ++k) h += weights[k] * std::sin(2 * M_PI * f0 * (k + 1) * t);
      v = level * syllable * word * h / 3.8;
      break;
    }
    case sim::SoundSource::kSilence:
      break;
  }
  if (p->clickLeft > 0) {
    --p->clickLeft;
    v = 32000;
  }
  return static_cast<int16_t>(std::lround(v));
}

// Brings the card's position up to the clock: plays (records) or makes the
// frames that time has passed. Returns -EPIPE on an under-run or over-run.
int follow(BenchPcm* p) {
  if (!p->running) return 0;
  const uint64_t target = (nowNs() - p->startNs) * kRate / 1000000000ull;
  const uint64_t buffer = p->io.buffer_size;
  if (p->io.stream == SND_PCM_STREAM_PLAYBACK) {
    // Never a whole buffer at once: the library counts the position within
    // the buffer and would see no move.
    uint64_t to = target;
    if (to > p->handed) to = p->handed;
    if (to > p->done + buffer - 1) to = p->done + buffer - 1;
    const size_t n = static_cast<size_t>(to - p->done);
    appendRecord(p, p->pending.data() + 2 * p->pendingAt, n);
    p->pendingAt += n;
    if (p->pendingAt == p->pending.size() / 2) {
      p->pending.clear();
      p->pendingAt = 0;
    } else if (p->pendingAt > 4 * buffer) {
      p->pending.erase(p->pending.begin(),
                       p->pending.begin() + 2 * static_cast<long>(p->pendingAt));
      p->pendingAt = 0;
    }
    p->done = to;
    p->shared->framesPlayed += n;
    if (target > p->handed) {
      ++p->shared->playbackUnderruns;
      p->stoppedNs = nowNs();
      return -EPIPE;
    }
    return 0;
  }
  if (target >= p->handed + buffer) {
    ++p->shared->captureOverruns;
    return -EPIPE;
  }
  p->shared->framesCaptured += target - p->done;
  p->done = target;
  return 0;
}

void arm(BenchPcm* p, bool on) {
  itimerspec t{};
  if (on) {
    const uint64_t ns = static_cast<uint64_t>(p->io.period_size) * 1000000000ull / kRate;
    t.it_interval.tv_sec = static_cast<time_t>(ns / 1000000000ull);
    t.it_interval.tv_nsec = static_cast<long>(ns % 1000000000ull);
    t.it_value = t.it_interval;
  }
  timerfd_settime(p->timer, 0, &t, nullptr);
}

int benchStart(snd_pcm_ioplug_t* io) {
  BenchPcm* p = self(io);
  p->startNs = nowNs();
  // The stream's position counts from here: what it had done so far is
  // the base the clock adds to.
  p->startNs -= p->done * 1000000000ull / kRate;
  if (io->stream == SND_PCM_STREAM_PLAYBACK && p->stoppedNs != 0) {
    recordSilence(p, (nowNs() - p->stoppedNs) * kRate / 1000000000ull);
    p->stoppedNs = 0;
  }
  p->running = true;
  p->shared->playbackRunning =
      io->stream == SND_PCM_STREAM_PLAYBACK ? 1 : p->shared->playbackRunning.load();
  arm(p, true);
  return 0;
}

int benchStop(snd_pcm_ioplug_t* io) {
  BenchPcm* p = self(io);
  follow(p);
  p->running = false;
  if (io->stream == SND_PCM_STREAM_PLAYBACK) p->shared->playbackRunning = 0;
  arm(p, false);
  return 0;
}

snd_pcm_sframes_t benchPointer(snd_pcm_ioplug_t* io) {
  BenchPcm* p = self(io);
  if (int err = follow(p); err < 0) {
    p->running = false;
    if (io->stream == SND_PCM_STREAM_PLAYBACK) p->shared->playbackRunning = 0;
    arm(p, false);
    return err;
  }
  return static_cast<snd_pcm_sframes_t>(p->done % io->buffer_size);
}

snd_pcm_sframes_t benchTransfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
  BenchPcm* p = self(io);
  const unsigned channels = io->channels;
  auto* base =
      static_cast<int16_t*>(areas->addr) + (areas->first / 16) + offset * (areas->step / 16);
  if (io->stream == SND_PCM_STREAM_PLAYBACK) {
    for (snd_pcm_uframes_t i = 0; i < size; ++i) {
      const int16_t* f = base + i * channels;
      p->pending.push_back(f[0]);
      p->pending.push_back(channels > 1 ? f[1] : f[0]);
    }
  } else {
    const uint32_t asked = p->shared->clicksAsked.load();
    if (asked != p->shared->clicksMade.load()) {
      p->shared->clicksMade = asked;
      p->clickLeft = kClickFrames;
    }
    for (snd_pcm_uframes_t i = 0; i < size; ++i) {
      const int16_t v = sourceSample(p, p->made++);
      for (unsigned c = 0; c < channels; ++c) base[i * channels + c] = v;
    }
  }
  p->handed += size;
  return static_cast<snd_pcm_sframes_t>(size);
}

int benchPrepare(snd_pcm_ioplug_t* io) {
  BenchPcm* p = self(io);
  p->done = 0;
  p->handed = 0;
  p->running = false;
  p->pending.clear();
  p->pendingAt = 0;
  arm(p, false);
  return 0;
}

int benchPollRevents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds,
                     unsigned short* revents) {
  BenchPcm* p = self(io);
  uint64_t ticks;
  if (nfds > 0 && (pfd[0].revents & POLLIN) != 0) {
    ssize_t n = read(p->timer, &ticks, sizeof ticks);
    (void)n;
    *revents = io->stream == SND_PCM_STREAM_PLAYBACK ? POLLOUT : POLLIN;
  } else {
    *revents = 0;
  }
  return 0;
}

int benchClose(snd_pcm_ioplug_t* io) {
  BenchPcm* p = self(io);
  if (io->stream == SND_PCM_STREAM_PLAYBACK) {
    p->shared->playbackOpen = 0;
    p->shared->playbackRunning = 0;
  } else {
    p->shared->captureOpen = 0;
  }
  if (p->timer >= 0) close(p->timer);
  if (p->record >= 0) close(p->record);
  munmap(p->shared, sizeof(sim::SoundShared));
  delete p;
  return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = {
    .start = benchStart,
    .stop = benchStop,
    .pointer = benchPointer,
    .transfer = benchTransfer,
    .close = benchClose,
    .prepare = benchPrepare,
    .poll_revents = benchPollRevents,
};

// A text or a number of the configuration.
bool textOf(snd_config_t* n, std::string& out) {
  const char* s = nullptr;
  if (snd_config_get_string(n, &s) >= 0) {
    out = s;
    return true;
  }
  long v = 0;
  if (snd_config_get_integer(n, &v) >= 0) {
    out = std::to_string(v);
    return true;
  }
  return false;
}

sim::SoundShared* mapState(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  void* m = mmap(nullptr, sizeof(sim::SoundShared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (m == MAP_FAILED) return nullptr;
  auto* s = static_cast<sim::SoundShared*>(m);
  if (s->magic != sim::SoundShared::kMagic || s->size != sizeof(sim::SoundShared)) {
    munmap(m, sizeof(sim::SoundShared));
    return nullptr;
  }
  return s;
}

}  // namespace

extern "C" SND_PCM_PLUGIN_DEFINE_FUNC(hfamp) {
  (void)root;
  std::string card, device = "0", state, record;
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* n = snd_config_iterator_entry(i);
    const char* id = nullptr;
    if (snd_config_get_id(n, &id) < 0) continue;
    const std::string key = id;
    if (key == "comment" || key == "type" || key == "hint") continue;
    std::string value;
    if (!textOf(n, value)) return -EINVAL;
    if (key == "card")
      card = value;
    else if (key == "device")
      device = value;
    else if (key == "subdevice")
      continue;
    else if (key == "state")
      state = value;
    else if (key == "record")
      record = value;
    else
      return -EINVAL;
  }
  // The transceiver's sound device is card 1, device 0; there is no other.
  if (card != "1" || device != "0") return -ENOENT;
  sim::SoundShared* shared = mapState(state);
  if (shared == nullptr) return -ENODEV;
  const bool playback = stream == SND_PCM_STREAM_PLAYBACK;
  if ((playback ? shared->playbackOpen : shared->captureOpen).exchange(1) != 0) {
    munmap(shared, sizeof(sim::SoundShared));
    return -EBUSY;
  }
  auto* p = new BenchPcm;
  p->shared = shared;
  p->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (playback) p->record = open(record.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  p->io.version = SND_PCM_IOPLUG_VERSION;
  p->io.name = "hfamp bench sound";
  p->io.callback = &kCallbacks;
  p->io.private_data = p;
  p->io.poll_fd = p->timer;
  p->io.poll_events = POLLIN;
  p->io.flags = SND_PCM_IOPLUG_FLAG_MONOTONIC;
  int err = p->timer < 0 ? -errno : snd_pcm_ioplug_create(&p->io, name, stream, mode);
  if (err < 0) {
    (playback ? shared->playbackOpen : shared->captureOpen) = 0;
    if (p->timer >= 0) close(p->timer);
    if (p->record >= 0) close(p->record);
    munmap(shared, sizeof(sim::SoundShared));
    delete p;
    return err;
  }
  static const unsigned accesses[] = {SND_PCM_ACCESS_RW_INTERLEAVED,
                                      SND_PCM_ACCESS_MMAP_INTERLEAVED};
  static const unsigned formats[] = {SND_PCM_FORMAT_S16_LE};
  if ((err = snd_pcm_ioplug_set_param_list(&p->io, SND_PCM_IOPLUG_HW_ACCESS, 2, accesses)) < 0 ||
      (err = snd_pcm_ioplug_set_param_list(&p->io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(&p->io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(&p->io, SND_PCM_IOPLUG_HW_RATE, kRate, kRate)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(&p->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 48 * 4,
                                             4800 * 4)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(&p->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(&p->io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 96 * 4,
                                             kRate * 4)) < 0) {
    snd_pcm_ioplug_delete(&p->io);
    return err;
  }
  *pcmp = p->io.pcm;
  return 0;
}

extern "C" {
SND_PCM_PLUGIN_SYMBOL(hfamp);
}
