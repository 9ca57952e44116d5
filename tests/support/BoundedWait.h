#pragma once

#include <chrono>
#include <thread>

// Waits until `happened()`, a minute at most; false when it never did. Tests that wait for
// another thread's step use it, so that a broken step fails the test with a reason instead of
// hanging until the test runner's timeout.
template <typename Condition>
bool waitUntil(const Condition &happened,
               std::chrono::steady_clock::duration bound = std::chrono::minutes(1)) {
  const auto giveUp = std::chrono::steady_clock::now() + bound;
  while (!happened()) {
    if (std::chrono::steady_clock::now() > giveUp) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}
