// Waiting in tests for a condition that another thread brings about.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

// Polls `condition` every 2 ms until it holds (true) or `deadline` has
// passed (false, after one last look).
inline bool awaitCondition(const std::function<bool()>& condition,
                           std::chrono::milliseconds deadline) {
  auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return condition();
}

}  // namespace testing_support
