#pragma once

#include "tools/JobScheduler.h"

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// Runs `produce(i)` for i = 0 .. count - 1 side by side on `scheduler` and hands every result to
// `consume(i, result)` strictly in index order, one call at a time, on the calling thread, so that
// whatever `consume` reports (progress, log lines, frames for an encoder) reads as if the work ran
// one item after another; consuming overlaps the producing of later items. Only twice as many
// items as the scheduler has slots run ahead of the consumer, which bounds the memory held by
// finished but unconsumed results. The outcome is a loop's: the first failure in index order (of
// `produce` or `consume`) is raised once every begun item has ended, after every item before it
// has been consumed; items after it stop. The batch stops with `stop` (none: the job's token).
template <typename Produce, typename Consume>
void runInIndexOrder(JobScheduler &scheduler, std::size_t count, const Produce &produce,
                     const Consume &consume, const SharedCancellationToken &stop = nullptr) {
  using Result = std::invoke_result_t<const Produce &, std::size_t>;
  // Each slot is written by its item's task and read by the consumer after the scheduler has
  // seen that task end.
  std::vector<std::optional<Result>> results(count);
  BatchRules rules;
  rules.maxParallel = scheduler.slotCount();
  rules.onFailure = FailureRule::stopLaterTasks;
  rules.aheadLimit = 2 * static_cast<std::size_t>(scheduler.slotCount());
  rules.parentStop = stop;
  rules.consumeInOrder = [&](std::size_t index) {
    std::optional<Result> result = std::exchange(results[index], std::nullopt);
    consume(index, std::move(*result));
  };
  scheduler.runBatch(count, rules, [&](std::size_t index, const SharedCancellationToken &) {
    results[index].emplace(produce(index));
  });
}
