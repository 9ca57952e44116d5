#include "face/SampleRuns.h"

#include "support/BoundedWait.h"
#include "support/TestMedia.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

std::vector<double> everyHalfSecond(double duration) {
  std::vector<double> times;
  for (int index = 0; index * 0.5 <= duration; ++index) {
    times.push_back(index * 0.5);
  }
  return times;
}

std::vector<double> keyframesEvery(double seconds, double duration) {
  std::vector<double> times;
  for (int index = 0; index * seconds <= duration; ++index) {
    times.push_back(index * seconds);
  }
  return times;
}

} // namespace

TEST(SampleRunPlan, CutsOnlyAtKeyframesIntoAtMostOneRunPerWorker) {
  struct Case {
    const char *name;
    std::vector<double> times;
    std::vector<double> keyframes;
    int workers;
    std::vector<SampleRun> expected;
  };
  const std::vector<Case> cases{
      {"one worker", everyHalfSecond(10), keyframesEvery(1, 10), 1, {{0, 21}}},
      {"no index: equal runs", everyHalfSecond(5), {}, 4, {{0, 3}, {3, 6}, {6, 9}, {9, 11}}},
      // A keyframe every 8.33 s: every interval becomes one run, never two grabbers in one.
      {"long keyframe intervals",
       everyHalfSecond(30),
       keyframesEvery(25.0 / 3, 30),
       15,
       {{0, 17}, {17, 34}, {34, 50}, {50, 61}}},
      {"short keyframe intervals",
       everyHalfSecond(10),
       keyframesEvery(1, 10),
       4,
       {{0, 6}, {6, 12}, {12, 18}, {18, 21}}},
      {"one keyframe only", everyHalfSecond(10), {0}, 8, {{0, 21}}},
      {"more workers than samples", {1, 2, 3}, {0, 1.5, 2.5}, 8, {{0, 1}, {1, 2}, {2, 3}}},
      {"no samples", {}, {0}, 4, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(planSampleRuns(c.times, c.keyframes, c.workers), c.expected);
  }
}

// The decoders of an analysis share the job's slots: never more threads than the job may use,
// never none (which would leave the count to FFmpeg, a thread per core of the machine).
TEST(SampleRunPlan, DecoderThreadsShareTheJobsSlots) {
  struct Case {
    int slotCount;
    std::size_t runs;
    int threadsPerRun;
  };
  for (const Case &c : std::vector<Case>{{8, 1, 8}, {8, 3, 2}, {8, 8, 1}, {2, 8, 1}, {1, 0, 1}}) {
    EXPECT_EQ(decoderThreadsPerRun(c.slotCount, c.runs), c.threadsPerRun)
        << c.slotCount << " slots, " << c.runs << " runs";
  }
}

TEST(SampleRunMeasure, GivesResultsInOrderAndTheErrorOfTheEarliestFailingSample) {
  JobScheduler scheduler(std::make_shared<CancellationToken>(), 3);
  const std::vector<SampleRun> runs{{0, 4}, {4, 8}, {8, 12}};
  const auto squares = measureInRuns<int>(
      scheduler, 12, runs, [] { return 0; },
      [](int &, std::size_t index) { return int(index * index); });
  for (std::size_t index = 0; index < squares.size(); ++index) {
    EXPECT_EQ(squares[index], int(index * index));
  }

  // Samples 9 and 5 fail; a loop over all samples would have stopped at 5. Sample 9 fails
  // first, sample 5 only once it has seen that (the three runs run side by side).
  std::atomic<bool> nineFailed{false};
  try {
    measureInRuns<int>(
        scheduler, 12, runs, [] { return 0; },
        [&](int &, std::size_t index) -> int {
          if (index == 9) {
            nineFailed = true;
            throw std::runtime_error("9");
          }
          if (index == 5) {
            EXPECT_TRUE(waitUntil([&] { return nineFailed.load(); })) << "sample 9 never failed";
            throw std::runtime_error("5");
          }
          return 0;
        });
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error &error) {
    EXPECT_EQ(std::string(error.what()), "5");
  }

  // A run whose grabber cannot be made fails at its first sample.
  try {
    measureInRuns<int>(
        scheduler, 12, runs, []() -> int { throw std::runtime_error("no grabber"); },
        [](int &, std::size_t) { return 0; });
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error &error) {
    EXPECT_EQ(std::string(error.what()), "no grabber");
  }
}

// A source without small faces costs three larger searches, whatever its length; one where the
// first searches find a face is searched larger as a whole, each frame once.
TEST(SampleRunLargerSearch, SearchesAllFacelessFramesOnlyWhenOneOfThreeSpreadOnesShowsAFace) {
  const auto range = [](std::size_t count) {
    std::vector<std::size_t> indices(count);
    for (std::size_t index = 0; index < count; ++index) {
      indices[index] = index * 2;
    }
    return indices;
  };
  struct Case {
    const char *name;
    std::vector<std::size_t> faceless;
    // The frames in which the larger search finds a face.
    std::vector<std::size_t> withSmallFace;
    std::vector<std::vector<std::size_t>> expectedSearches;
  };
  const std::vector<Case> cases{
      {"nothing faceless", {}, {}, {}},
      {"up to three: all at once", {3, 9}, {9}, {{3, 9}}},
      {"no small face in 900 frames", range(900), {}, {{300, 900, 1500}}},
      {"a small face far from the three spread frames", range(900), {0}, {{300, 900, 1500}}},
      {"a small face in one of them", {1, 2, 4, 7, 8, 11}, {7}, {{2, 7, 11}, {1, 4, 8}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::size_t>> searches;
    searchFacelessLarger(c.faceless, [&](const std::vector<std::size_t> &indices) {
      searches.push_back(indices);
      std::vector<bool> found;
      for (const std::size_t index : indices) {
        found.push_back(std::find(c.withSmallFace.begin(), c.withSmallFace.end(), index) !=
                        c.withSmallFace.end());
      }
      return found;
    });
    EXPECT_EQ(searches, c.expectedSearches);
  }
}

// Each run decodes with a grabber of its own; the one that read the index is one of them, so that
// the file is opened once per run, and the frames are those a grabber per run gives.
TEST(SampleRunMeasure, OpensTheVideoOncePerRun) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("drei.mp4"));
  TestMedia::runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc2=size=320x240:rate=10:duration=3"),
                        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                        QStringLiteral("10"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                        path});
  const std::vector<double> times = everyHalfSecond(2.5);
  JobScheduler scheduler(std::make_shared<CancellationToken>(), 3);
  std::vector<QImage> alone;
  {
    FrameGrabber grabber(path, std::nullopt, 1);
    for (const double time : times) {
      alone.push_back(grabber.frameAt(time, 0.05, 0.05));
    }
  }

  const std::int64_t opened = FrameGrabber::openedCount();
  QSize displaySize;
  const std::vector<QImage> frames = measureFrames<QImage>(
      scheduler, path, std::nullopt, times, 3,
      [&](FrameGrabber &grabber, std::size_t index) {
        return grabber.frameAt(times[index], 0.05, 0.05);
      },
      &displaySize);
  EXPECT_EQ(FrameGrabber::openedCount() - opened, 3);
  EXPECT_EQ(displaySize, QSize(320, 240));
  EXPECT_EQ(frames, alone);
}
