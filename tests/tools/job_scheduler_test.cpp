#include "tools/JobScheduler.h"
#include "tools/ProcessRunner.h"
#include "tools/VideoProcessingError.h"

#include "support/BoundedWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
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

TEST(JobScheduler, WithStopLaterTasksTheEarliestFailureInIndexOrderWinsAndEarlierTasksRunOn) {
  // Task 9 fails at once; task 4, already running, fails only after that: a loop would have met
  // task 4's failure first. Nothing waits here for a task that might not have begun: with every
  // task allowed at once, tasks begin as soon as a thread is free.
  JobScheduler scheduler(freshToken(), 4);
  std::atomic<bool> nineFailed{false};
  std::atomic<bool> fourWasStopped{false};
  std::atomic<int> laterTasksNotStopped{0};
  BatchRules rules;
  rules.maxParallel = 20;
  rules.onFailure = FailureRule::stopLaterTasks;
  try {
    scheduler.runBatch(20, rules, [&](std::size_t index, const SharedCancellationToken &stop) {
      if (index == 9) {
        nineFailed = true;
        throw std::runtime_error("nine");
      }
      if (index == 4) {
        // Task 9 begins once four of the five threads have taken tasks 5 to 8.
        EXPECT_TRUE(waitUntil([&] { return nineFailed.load(); })) << "task 9 never failed";
        fourWasStopped = stop->isCancelled();
        throw std::runtime_error("four");
      }
      if (index > 9) {
        // Task 9 has begun before, since tasks begin in index order; its failure stops this one.
        laterTasksNotStopped +=
            waitUntil([&] { return stop->isCancelled(); }, std::chrono::seconds(10)) ? 0 : 1;
      }
    });
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error &error) {
    EXPECT_STREQ(error.what(), "four");
  }
  EXPECT_FALSE(fourWasStopped.load());
  EXPECT_EQ(laterTasksNotStopped.load(), 0);
}

TEST(JobScheduler, AnErrorOfATaskThatWasToldToStopIsNoFailure) {
  // Task 0 fails once task 1 has been stopped by it, with an error of its own making (a child
  // killed by the stop, say): the failure raised is task 1's, the one that stopped the batch.
  JobScheduler scheduler(freshToken(), 2);
  std::atomic<bool> oneFailed{false};
  try {
    scheduler.runBatch(2, 2, [&](std::size_t index, const SharedCancellationToken &stop) {
      if (index == 1) {
        oneFailed = true;
        throw std::runtime_error("one");
      }
      // Task 1 runs beside this one and fails at once.
      EXPECT_TRUE(waitUntil([&] { return stop->isCancelled(); })) << "the stop never came";
      throw std::runtime_error("killed by the stop");
    });
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error &error) {
    EXPECT_STREQ(error.what(), "one");
  }
}

TEST(JobScheduler, TasksBeginInOrderOneAtATimeWhenAsked) {
  JobScheduler scheduler(freshToken(), 4);
  std::vector<std::size_t> begun;
  std::atomic<int> beginning{0};
  BatchRules rules;
  rules.maxParallel = 5;
  rules.beginInOrder = [&](std::size_t index) {
    EXPECT_EQ(++beginning, 1);
    begun.push_back(index);
    --beginning;
  };
  scheduler.runBatch(100, rules, [](std::size_t, const SharedCancellationToken &) {});
  ASSERT_EQ(begun.size(), 100u);
  for (std::size_t i = 0; i < begun.size(); ++i) {
    EXPECT_EQ(begun[i], i);
  }
}

TEST(JobScheduler, ACancelFromOutsideReachesATaskThatSleepsOnAChild) {
  const SharedCancellationToken job = freshToken();
  JobScheduler scheduler(job, 2);
  ProcessRunner service;
  std::thread canceller([&] {
    // Bounded: the task below starts its child at once.
    while (service.runningProcessCount() == 0) {
      std::this_thread::yield();
    }
    job->cancel();
  });
  std::optional<int> endingSignal;
  EXPECT_THROW(scheduler.runBatch(1, 1,
                                  [&](std::size_t, const SharedCancellationToken &stop) {
                                    endingSignal = service
                                                       .run(QStringLiteral("/bin/sh"),
                                                            {QStringLiteral("-c"),
                                                             QStringLiteral("exec sleep 30")},
                                                            std::nullopt, {}, stop)
                                                       .terminationSignal;
                                  }),
               VideoProcessingError);
  canceller.join();
  EXPECT_EQ(endingSignal, SIGTERM);
}
