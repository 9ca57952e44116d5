#pragma once

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// Measures items 0 .. count - 1 in contiguous runs, one thread per run, so that each run can
// decode its frames forward with its own grabber and detector. `makeState(runCount)` makes a
// run's state on its thread; `measure(state, index)` measures one item. The outcome is the one
// a single loop over all items would have: the results in item order, or the error of the
// earliest failing item (runs after it stop early, runs before it finish).
template <typename Result, typename MakeState, typename Measure>
std::vector<Result> measureInRuns(std::size_t count, int workerCount, const MakeState &makeState,
                                  const Measure &measure) {
  std::vector<Result> results(count);
  const std::size_t runCount = std::min<std::size_t>(count, std::size_t(std::max(1, workerCount)));
  if (runCount == 0) {
    return results;
  }
  std::atomic<std::size_t> firstFailure{count};
  std::mutex failureMutex;
  std::exception_ptr failure;

  const auto runItems = [&](std::size_t first, std::size_t end) {
    std::size_t index = first;
    try {
      auto state = makeState(runCount);
      for (; index < end && index < firstFailure.load(); ++index) {
        results[index] = measure(state, index);
      }
    } catch (...) {
      const std::lock_guard lock(failureMutex);
      if (index < firstFailure.load()) {
        firstFailure.store(index);
        failure = std::current_exception();
      }
    }
  };

  std::vector<std::jthread> threads;
  const auto boundary = [&](std::size_t run) { return count * run / runCount; };
  for (std::size_t run = 1; run < runCount; ++run) {
    threads.emplace_back(runItems, boundary(run), boundary(run + 1));
  }
  runItems(boundary(0), boundary(1));
  threads.clear(); // joins
  if (failure) {
    std::rethrow_exception(failure);
  }
  return results;
}

// Decoder threads for each of `runCount` grabbers working at once: the cores shared out, or 0
// (FFmpeg's own choice) for a single grabber.
inline int decoderThreadsPerRun(std::size_t runCount) {
  if (runCount <= 1) {
    return 0;
  }
  return std::max(1, QThread::idealThreadCount() / int(runCount));
}
