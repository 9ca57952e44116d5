#include "face/SampleRuns.h"

std::vector<SampleRun> planSampleRuns(const std::vector<double> &times,
                                      const std::vector<double> &keyframeTimes, int workerCount) {
  std::vector<SampleRun> runs;
  if (times.empty()) {
    return runs;
  }
  const std::size_t workers = std::size_t(std::max(1, workerCount));
  // Runs of at least this length make at most `workers` runs.
  const std::size_t shortestRun = (times.size() + workers - 1) / workers;
  const auto keyframesUpTo = [&](double time) {
    return std::upper_bound(keyframeTimes.begin(), keyframeTimes.end(), time) -
           keyframeTimes.begin();
  };
  std::size_t first = 0;
  for (std::size_t index = 1; index < times.size(); ++index) {
    const bool keyframeBetween =
        keyframeTimes.empty() || keyframesUpTo(times[index]) != keyframesUpTo(times[index - 1]);
    if (keyframeBetween && index - first >= shortestRun) {
      runs.push_back({first, index});
      first = index;
    }
  }
  runs.push_back({first, times.size()});
  return runs;
}

int decoderThreadsPerRun(int slotCount, std::size_t runCount) {
  return std::max(1, slotCount / int(std::max<std::size_t>(1, runCount)));
}
