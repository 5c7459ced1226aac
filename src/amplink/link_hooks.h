// Calls from the amplifier link into the subsystems that complete it: the
// fans and temperatures, the screen labels and the band table. Each hook stays null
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
  // Fans and temperatures, after each status reply.
  LinkHook<void(Works&)> searchPercentVentola;
  LinkHook<void(Works&, int alarmCode, int recoveryCode, int warningCode, float temperature,
                float maximum)>
      GestTemperatureFunction;
  LinkHook<void(Works&, int mode)> LogTempFunction;
  // Fans: the heat-sink fan command has gone out (clears FanCmdPending).
  LinkHook<void(Works&)> FanCommandSent;
  // Labels: the attenuator caption follows attWanted.
  LinkHook<void(Works&)> SetAttenuatorLabel;
  // Band table: the name of the first band whose range holds the frequency,
  // written into `name` (at most 4 characters used); untouched when none.
  LinkHook<void(Works&, long frequency, char* name, size_t size)> BandNameForFrequency;
};
