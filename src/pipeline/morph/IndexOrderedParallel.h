#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <deque>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// Runs `produce(i)` for i = 0 .. count - 1 on the global thread pool and hands every result to
// `consume(i, result)` on the calling thread, strictly in index order, so that whatever `consume`
// reports (progress, log lines) reads as if the work ran one item after another. Only a few items
// run ahead of the consumer, which bounds the memory held by finished but unconsumed results.
// The first failure in index order (of `produce` or `consume`) is rethrown once every started item
// has ended; queued items that have not begun by then are skipped.
template <typename Produce, typename Consume>
void runInIndexOrder(std::size_t count, const Produce &produce, const Consume &consume) {
  using Result = std::invoke_result_t<const Produce &, std::size_t>;
  struct Outcome {
    std::optional<Result> value;
    std::exception_ptr error;
  };

  const std::size_t aheadLimit =
      2 * static_cast<std::size_t>(std::max(1, QThreadPool::globalInstance()->maxThreadCount()));
  std::deque<QFuture<Outcome>> started;
  std::size_t nextToStart = 0;
  std::exception_ptr failure;
  std::atomic<bool> abandoned{false};

  for (std::size_t index = 0; index < count && !failure; ++index) {
    while (nextToStart < count && started.size() < aheadLimit) {
      started.push_back(QtConcurrent::run([&produce, &abandoned, item = nextToStart]() -> Outcome {
        if (abandoned.load()) {
          return {};
        }
        try {
          return {produce(item), nullptr};
        } catch (...) {
          return {std::nullopt, std::current_exception()};
        }
      }));
      ++nextToStart;
    }
    Outcome outcome = started.front().takeResult();
    started.pop_front();
    if (outcome.error) {
      failure = outcome.error;
      break;
    }
    try {
      consume(index, std::move(*outcome.value));
    } catch (...) {
      failure = std::current_exception();
    }
  }
  abandoned.store(true);
  for (QFuture<Outcome> &future : started) {
    future.waitForFinished();
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}
