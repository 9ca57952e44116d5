#pragma once

#include "platform/FrameGrabber.h"
#include "tools/JobScheduler.h"

#include <QSize>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Measuring the sampled frames of a video side by side: the samples are cut into runs of
// consecutive samples, each run decoded forward by its own grabber on a slot of the scheduler.

// The size analysis frames are decoded to fit: dlib's detector finds faces from about 80 pixels
// up, in a 960 x 540 frame from about 15 % of its height, and works four times as long on a
// 1920 x 1080 frame. Frames in which no face is found there are searched again larger.
inline constexpr int analysisFrameSidePixels = 960;
inline const QSize analysisFrameSize(analysisFrameSidePixels, analysisFrameSidePixels);
// Analysis frames are taken within this of their time: the frame nearest it at any rate down to
// about 4 fps. Measurements that share a frame take the same one.
inline constexpr double analysisFrameToleranceSeconds = 0.12;

// Searches the `faceless` samples (indices, ascending) again larger with `searchLarger(indices)`,
// which says for each given sample whether a face was found now. First a few samples spread over
// the source are searched; the others only when one of those found a face. A source with small
// faces is so searched as a whole, one without faces costs a few larger searches rather than one
// per frame: a 15-minute low-resolution source without a face cost 41 decodes of it that way.
void searchFacelessLarger(
    const std::vector<std::size_t> &faceless,
    const std::function<std::vector<bool>(const std::vector<std::size_t> &)> &searchLarger);

// The samples of `faceless` searched first: at most three, spread evenly over them.
std::vector<std::size_t> firstLargerSearches(const std::vector<std::size_t> &faceless);

// A run: the samples first .. end - 1.
struct SampleRun {
  std::size_t first = 0;
  std::size_t end = 0;
  friend bool operator==(const SampleRun &, const SampleRun &) = default;
};

// At most `workerCount` runs over the sample `times` (ascending), of about equal length. Runs are
// cut only where a keyframe lies between two samples, so that no two grabbers decode the same
// frames: a grabber that starts inside a keyframe interval decodes it from its keyframe. Without
// `keyframeTimes` (the file has no index) every gap may be cut.
std::vector<SampleRun> planSampleRuns(const std::vector<double> &times,
                                      const std::vector<double> &keyframeTimes, int workerCount);

// Decoder threads for each of `runCount` grabbers working at once: the job's `slotCount` shared
// out, at least one each. A grabber left to FFmpeg's own choice would start a thread per core of
// the machine, beside the job's other work on those cores.
int decoderThreadsPerRun(int slotCount, std::size_t runCount);

// Measures samples 0 .. count - 1 along `runs`, side by side on `scheduler` (the calling thread
// takes part). `makeState()` makes a run's state (its grabber) on its thread;
// `measure(state, index)` measures one sample. The outcome is the one a single loop over all
// samples would have: the results in sample order, or the error of the earliest failing sample
// (runs after it stop early, runs before it finish). Runs follow the samples' order, so the
// earliest failing run holds the earliest failing sample.
template <typename Result, typename MakeState, typename Measure>
std::vector<Result> measureInRuns(JobScheduler &scheduler, std::size_t count,
                                  const std::vector<SampleRun> &runs, const MakeState &makeState,
                                  const Measure &measure) {
  std::vector<Result> results(count);
  BatchRules rules;
  rules.maxParallel = int(runs.size());
  rules.onFailure = FailureRule::stopLaterTasks;
  scheduler.runBatch(runs.size(), rules, [&](std::size_t run, const SharedCancellationToken &stop) {
    auto state = makeState();
    for (std::size_t index = runs[run].first; index < runs[run].end; ++index) {
      stop->throwIfCancelled();
      results[index] = measure(state, index);
    }
  });
  return results;
}

// Measures the frames of `source` at `times` (ascending) with `measure(grabber, index)`, spread
// over up to `workerCount` runs on `scheduler` with a grabber each (frames scaled to fit
// `maximumSize`). Fails with the grabber's error or the first error `measure` raises, as a single
// loop would. `displaySize`, when given, receives the source's picture size before scaling.
template <typename Result, typename Measure>
std::vector<Result> measureFrames(JobScheduler &scheduler, const QString &source,
                                  const std::optional<QSize> &maximumSize,
                                  const std::vector<double> &times, int workerCount,
                                  const Measure &measure, QSize *displaySize = nullptr) {
  if (times.empty()) {
    return {};
  }
  // The grabber that reads the index and the picture size goes on to decode one of the runs, so
  // that the measurement opens the file once per run and not once more. Its decoder threads are
  // those of the most runs the plan can make: a run never gets more than its share of the slots.
  const int mostRuns =
      int(std::min<std::size_t>(std::size_t(std::max(1, workerCount)), times.size()));
  auto planning = std::make_unique<FrameGrabber>(
      source, maximumSize, decoderThreadsPerRun(scheduler.slotCount(), std::size_t(mostRuns)));
  if (displaySize != nullptr) {
    *displaySize = planning->displaySize();
  }
  const std::vector<SampleRun> runs = planSampleRuns(times, planning->keyframeTimes(), workerCount);
  const int decoderThreads = decoderThreadsPerRun(scheduler.slotCount(), runs.size());
  std::mutex planningMutex;
  return measureInRuns<Result>(
      scheduler, times.size(), runs,
      [&] {
        {
          // Whichever run begins first takes it: every run's frames are the same from any grabber.
          const std::lock_guard lock(planningMutex);
          if (planning) {
            return std::move(planning);
          }
        }
        return std::make_unique<FrameGrabber>(source, maximumSize, decoderThreads);
      },
      [&](std::unique_ptr<FrameGrabber> &grabber, std::size_t index) {
        return measure(*grabber, index);
      });
}
