// Calls from the amplifier link into the subsystems that complete it: the
// tuner (tune-value lock, tune memory, tune search), the fans and
// temperatures, the screen labels and the band table. Each hook stays null
// until its subsystem installs it at start-up; the link then skips the call
// and carries on with what it owns.
#pragma once

#include <atomic>
#include <cstddef>

struct Works;

template <typename Sig>
class LinkHook;

template <typename R, typename... A>
class LinkHook<R(A...)> {
 public:
  using Fn = R (*)(A...);
  void install(Fn fn) { fn_.store(fn, std::memory_order_release); }
  bool installed() const { return fn_.load(std::memory_order_acquire) != nullptr; }
  // Calls the hook when installed; returns whether it ran.
  bool operator()(A... args) const {
    Fn fn = fn_.load(std::memory_order_acquire);
    if (fn == nullptr) return false;
    fn(args...);
    return true;
  }

 private:
  std::atomic<Fn> fn_{nullptr};
};

struct LinkHooks {
  // Tuner: the tune-value lock taken around every change of TuneVal that is
  // sent (WaitSemaforoTuneval / StopSemaforoTuneval).
  LinkHook<void(Works&)> WaitSemaforoTuneval;
  LinkHook<void(Works&)> StopSemaforoTuneval;
  // Tune memory: loads the stored tune for the antenna into TuneVal.
  LinkHook<void(Works&, int antenna)> LoadTuneFromMEM;
  // Tuner: TuneC and TuneL follow a default or bypass-only tune value (0).
  LinkHook<void(Works&)> ClearTuneLC;
  // Tune search: one step after each status reply while AutoTuneRun is 1.
  LinkHook<void(Works&)> TuneTask;
  // Labels: the attenuator caption follows attWanted.
  LinkHook<void(Works&)> SetAttenuatorLabel;
  // Band table: the name of the first band whose range holds the frequency,
  // written into `name` (at most 4 characters used); untouched when none.
  LinkHook<void(Works&, long frequency, char* name, size_t size)> BandNameForFrequency;
};
