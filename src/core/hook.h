// A call from a lower layer into a higher one. Each hook stays null until
// it is installed at start-up (app/wiring.cpp, or the screens for theirs);
// until then the caller skips the call and carries on with what it owns.
#pragma once

#include <atomic>

template <typename Sig>
class Hook;

template <typename R, typename... A>
class Hook<R(A...)> {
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
