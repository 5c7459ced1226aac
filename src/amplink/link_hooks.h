// Calls from the amplifier link into the screens, which complete it. Each
// hook stays null until the screens install it at start-up; the link then
// skips the call and carries on with what it owns.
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
  // Labels: the attenuator caption follows attWanted.
  LinkHook<void(Works&)> SetAttenuatorLabel;
};
