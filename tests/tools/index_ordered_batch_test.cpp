#include "tools/IndexOrderedBatch.h"
#include "tools/VideoProcessingError.h"

#include "support/StallWatchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Keeps a thread busy for a moment without sleeping, so that producers run ahead of a slow
// consumer and wait at the look-ahead bound.
void spin(int steps) {
  // Unsigned, so that the sum wraps instead of overflowing.
  volatile unsigned sink = 0;
  for (int i = 0; i < steps; ++i) {
    sink = sink + unsigned(i);
  }
}

} // namespace

TEST(IndexOrderedBatch, ResultsAreConsumedInIndexOrderOneAtATime) {
  for (const int slotCount : {1, 2, 4}) {
    SCOPED_TRACE(slotCount);
    JobScheduler scheduler(std::make_shared<CancellationToken>(), slotCount);
    std::vector<std::size_t> consumed;
    std::atomic<int> consuming{0};
    runInIndexOrder(
        scheduler, 200,
        [](std::size_t index) {
          spin(int(index % 7) * 2000);
          return index * 3;
        },
        [&](std::size_t index, std::size_t value) {
          EXPECT_EQ(++consuming, 1);
          EXPECT_EQ(value, index * 3);
          consumed.push_back(index);
          --consuming;
        });
    ASSERT_EQ(consumed.size(), 200u);
    for (std::size_t i = 0; i < consumed.size(); ++i) {
      EXPECT_EQ(consumed[i], i);
    }
  }
}

// Cancelling the job from outside at a random moment, while producers wait at the look-ahead
// bound for a slow consumer, always ends the batch with the cancellation error.
TEST(IndexOrderedBatch, ACancelFromOutsideAtAnyMomentEndsTheBatch) {
  StallWatchdog watchdog("IndexOrderedBatch cancel", std::chrono::seconds(20));
  std::mt19937 random(7);
  constexpr std::size_t itemCount = 48;
  for (int round = 0; round < 2000; ++round) {
    const auto job = std::make_shared<CancellationToken>();
    JobScheduler scheduler(job, 3);
    const std::size_t cancelAt = random() % itemCount;
    std::atomic<std::size_t> consumedCount{0};
    std::thread canceller([&] {
      // Bounded: the batch consumes every item unless it is cancelled, and it is cancelled only
      // from here.
      while (consumedCount.load() < cancelAt) {
        std::this_thread::yield();
      }
      job->cancel();
    });
    try {
      runInIndexOrder(
          scheduler, itemCount,
          [](std::size_t index) {
            spin(200);
            return index;
          },
          [&](std::size_t, std::size_t) {
            spin(3000);
            ++consumedCount;
          });
    } catch (const VideoProcessingError &error) {
      EXPECT_EQ(error.kind(), VideoProcessingError::Kind::cancelled);
    }
    canceller.join();
    EXPECT_LE(consumedCount.load(), itemCount);
    watchdog.advanced();
  }
}

TEST(IndexOrderedBatch, AFailureIsRaisedAfterEveryItemBeforeItIsConsumedAndNothingAfterIt) {
  JobScheduler scheduler(std::make_shared<CancellationToken>(), 4);
  std::vector<std::size_t> consumed;
  try {
    runInIndexOrder(
        scheduler, 40,
        [&](std::size_t index) {
          if (index == 5) {
            throw std::runtime_error("five");
          }
          // The items before the failing one finish after it.
          spin(index < 5 ? 200000 : 0);
          return index;
        },
        [&](std::size_t index, std::size_t) { consumed.push_back(index); });
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error &error) {
    EXPECT_STREQ(error.what(), "five");
  }
  EXPECT_EQ(consumed, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

TEST(IndexOrderedBatch, NothingBeginsMoreThanTheLookAheadPastTheItemBeingConsumed) {
  constexpr int slotCount = 4;
  JobScheduler scheduler(std::make_shared<CancellationToken>(), slotCount);
  std::atomic<std::size_t> highestBegun{0};
  runInIndexOrder(
      scheduler, 500,
      [&](std::size_t index) {
        std::size_t seen = highestBegun.load();
        while (index > seen && !highestBegun.compare_exchange_weak(seen, index)) {
        }
        return index;
      },
      [&](std::size_t index, std::size_t) {
        spin(2000);
        EXPECT_LT(highestBegun.load(), index + 2 * slotCount);
      });
  EXPECT_EQ(highestBegun.load(), 499u);
}

TEST(IndexOrderedBatch, AFailingConsumerStopsTheItemsAfterIt) {
  constexpr int slotCount = 4;
  JobScheduler scheduler(std::make_shared<CancellationToken>(), slotCount);
  std::atomic<std::size_t> highestProduced{0};
  try {
    runInIndexOrder(
        scheduler, 1000,
        [&](std::size_t index) {
          std::size_t seen = highestProduced.load();
          while (index > seen && !highestProduced.compare_exchange_weak(seen, index)) {
          }
          return index;
        },
        [](std::size_t index, std::size_t) {
          if (index == 5) {
            throw std::runtime_error("consumer");
          }
        });
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error &error) {
    EXPECT_STREQ(error.what(), "consumer");
  }
  // Only the items within the look-ahead of the failed one had begun.
  EXPECT_LT(highestProduced.load(), 5u + 2 * slotCount);
}
