#pragma once

#include "tools/JobScheduler.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

// Runs `produce(i)` for i = 0 .. count - 1 side by side on `scheduler` and hands every result to
// `consume(i, result)` strictly in index order, one call at a time, so that whatever `consume`
// reports (progress, log lines, frames for an encoder) reads as if the work ran one item after
// another; consuming overlaps the producing of later items. Only a few items run ahead of the
// consumer, which bounds the memory held by finished but unconsumed results. The first failure in
// index order (of `produce` or `consume`) is rethrown once every started item has ended; items
// that have not begun by then are skipped.
template <typename Produce, typename Consume>
void runInIndexOrder(JobScheduler &scheduler, std::size_t count, const Produce &produce,
                     const Consume &consume) {
  using Result = std::invoke_result_t<const Produce &, std::size_t>;
  struct Outcome {
    std::optional<Result> value;
    std::exception_ptr error;
  };

  const std::size_t aheadLimit = 2 * static_cast<std::size_t>(scheduler.slotCount());
  std::mutex mutex;
  std::condition_variable consumed;
  std::map<std::size_t, Outcome> finished;
  std::size_t nextToConsume = 0;
  bool consuming = false;
  bool abandoned = false;

  // Whoever finishes the item the consumer waits for consumes it, and every finished one after it.
  const auto consumeInOrder = [&](std::unique_lock<std::mutex> &lock) {
    while (!consuming && !abandoned && !finished.empty() &&
           finished.begin()->first == nextToConsume) {
      Outcome outcome = std::move(finished.begin()->second);
      finished.erase(finished.begin());
      consuming = true;
      lock.unlock();
      std::exception_ptr error = outcome.error;
      if (!error) {
        try {
          consume(nextToConsume, std::move(*outcome.value));
        } catch (...) {
          error = std::current_exception();
        }
      }
      lock.lock();
      consuming = false;
      ++nextToConsume;
      consumed.notify_all();
      if (error) {
        abandoned = true;
        std::rethrow_exception(error);
      }
    }
  };

  scheduler.runBatch(
      count, scheduler.slotCount(), [&](std::size_t item, const SharedCancellationToken &stop) {
        {
          std::unique_lock lock(mutex);
          consumed.wait(lock, [&] {
            return abandoned || stop->isCancelled() || item < nextToConsume + aheadLimit;
          });
          if (abandoned || stop->isCancelled()) {
            return;
          }
        }
        Outcome outcome;
        try {
          outcome.value.emplace(produce(item));
        } catch (...) {
          outcome.error = std::current_exception();
        }
        std::unique_lock lock(mutex);
        finished.emplace(item, std::move(outcome));
        consumeInOrder(lock);
      });
}
