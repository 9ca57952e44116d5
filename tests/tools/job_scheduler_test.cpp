/*
 * Exercises JobScheduler::runBatch with real threads: its limits, nested batches, failures and
 * cancellation. The tasks count themselves in atomics and, where timing matters, wait for each
 * other on a condition variable instead of sleeping for a guessed time. The counters are read
 * after runBatch has returned or thrown, so the tests rely on no task still running then.
 */
#include "tools/JobScheduler.h"
#include "tools/VideoProcessingError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

SharedCancellationToken freshToken() {
  return std::make_shared<CancellationToken>();
}

} // namespace

TEST(JobScheduler, RunsEveryTaskOnceAndNeverMoreThanAllowedAtATime) {
  JobScheduler scheduler(freshToken(), 4);
  // The limits lie below and above the four slots; a batch must keep to its own limit in each
  // case.
  for (const int maxParallel : {1, 2, 8}) {
    SCOPED_TRACE(maxParallel);
    // Atomics can be neither copied nor moved, so the vector is built at its final size.
    std::vector<std::atomic<int>> runs(50);
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    scheduler.runBatch(runs.size(), maxParallel, [&](std::size_t index, const auto &) {
      const int now = ++running;
      int seen = mostAtOnce.load();
      // Raises the maximum without a lock. A failed exchange reloads `seen`, so the loop ends as
      // soon as another thread has stored a value at least as high.
      while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
      }
      ++runs[index];
      --running;
    });
    for (const std::atomic<int> &count : runs) {
      EXPECT_EQ(count.load(), 1);
    }
    EXPECT_LE(mostAtOnce.load(), maxParallel);
  }
}

TEST(JobScheduler, ABatchInsideATaskEndsEvenWhenEverySlotIsTaken) {
  // One slot, held by the outer task that waits for its inner batch: the waiting thread runs it.
  JobScheduler scheduler(freshToken(), 1);
  std::atomic<int> inner{0};
  scheduler.runBatch(3, 3, [&](std::size_t, const auto &) {
    scheduler.runBatch(4, 4, [&](std::size_t, const auto &) { ++inner; });
  });
  // Three outer tasks with four inner ones each make 12.
  EXPECT_EQ(inner.load(), 12);
}

TEST(JobScheduler, TheFirstFailureStopsTheBatchAndIsRaised) {
  JobScheduler scheduler(freshToken(), 2);
  std::atomic<int> begun{0};
  bool siblingSawTheStop = false;
  std::mutex mutex;
  std::condition_variable changed;
  try {
    scheduler.runBatch(20, 2, [&](std::size_t index, const SharedCancellationToken &stop) {
      {
        std::lock_guard lock(mutex);
        // Counted under the mutex, so the change cannot slip in between the waiting task's check
        // and its sleep.
        ++begun;
      }
      changed.notify_all();
      std::unique_lock lock(mutex);
      if (index == 0) {
        // Fails once its sibling runs beside it.
        changed.wait(lock, [&] { return begun.load() == 2; });
        throw std::runtime_error("first");
      }
      // The sibling learns of the failure through the stop token.
      while (!stop->isCancelled()) {
        // Nothing notifies `changed` when the token is cancelled, hence the short timeout. Waiting
        // also releases the mutex.
        changed.wait_for(lock, std::chrono::milliseconds(5));
      }
      siblingSawTheStop = true;
      throw std::runtime_error("stopped");
    });
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error &error) {
    // The sibling throws "stopped" later, and that must not replace the first error.
    EXPECT_EQ(std::string(error.what()), "first");
  }
  EXPECT_TRUE(siblingSawTheStop);
  // The other 18 tasks never begin.
  EXPECT_EQ(begun.load(), 2);
}

TEST(JobScheduler, TheJobsCancelStopsItsBatchesWithTheCancellationError) {
  const SharedCancellationToken job = freshToken();
  JobScheduler scheduler(job, 2);
  std::atomic<int> begun{0};
  try {
    scheduler.runBatch(10, 1, [&](std::size_t, const auto &) {
      ++begun;
      // The task itself returns normally, so the error has to come from runBatch. With a limit of
      // one, the second task cannot have begun yet.
      job->cancel();
    });
    ADD_FAILURE() << "no error";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error.kind(), VideoProcessingError::Kind::cancelled);
  }
  EXPECT_EQ(begun.load(), 1);
  // Once the job is cancelled, the same scheduler refuses later batches too.
  EXPECT_THROW(scheduler.runBatch(1, 1, [](std::size_t, const auto &) {}), VideoProcessingError);

  // A batch under a part's own token stops with that part, not with the whole job.
  JobScheduler other(freshToken(), 2);
  const auto part = std::make_shared<CancellationToken>(other.jobStop());
  part->cancel();
  EXPECT_THROW(other.runBatch(
                   1, 1, [](std::size_t, const auto &) {}, part),
               VideoProcessingError);
  // Cancelling the part does not travel up to the job, so a batch without that token still runs.
  EXPECT_NO_THROW(other.runBatch(1, 1, [](std::size_t, const auto &) {}));
}
