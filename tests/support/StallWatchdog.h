#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// Ends the test program with a message when a loop of rounds makes no progress for
// `allowedStall`: a round that hangs cannot fail on its own, and the test must not wait for the
// suite's timeout to tell. Call `advanced()` after every round.
class StallWatchdog {
public:
  explicit StallWatchdog(const char *what, std::chrono::seconds allowedStall)
      : what_(what), allowedStall_(allowedStall), watcher_([this] { watch(); }) {}
  ~StallWatchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    watcher_.join();
  }
  StallWatchdog(const StallWatchdog &) = delete;
  StallWatchdog &operator=(const StallWatchdog &) = delete;

  void advanced() {
    {
      std::lock_guard lock(mutex_);
      ++rounds_;
    }
    changed_.notify_all();
  }

private:
  void watch() {
    std::unique_lock lock(mutex_);
    while (!done_) {
      const long seen = rounds_;
      if (!changed_.wait_for(lock, allowedStall_, [&] { return done_ || rounds_ != seen; })) {
        std::fprintf(stderr, "%s: no progress after round %ld for %lld s, the round hangs\n", what_,
                     seen, static_cast<long long>(allowedStall_.count()));
        std::fflush(stderr);
        std::abort();
      }
    }
  }

  const char *what_;
  std::chrono::seconds allowedStall_;
  std::mutex mutex_;
  std::condition_variable changed_;
  long rounds_ = 0;
  bool done_ = false;
  std::thread watcher_;
};
