/*
 * Decides which samples get a costlier second search and how samples are divided among grabbers.
 * The search runs through the caller's callback, once for a probe and again only if that finds
 * something. The run and thread planning is plain arithmetic on its arguments, with no shared
 * state.
 */
#include "face/SampleRuns.h"

#include <iterator>

namespace {

constexpr std::size_t firstLargerSearchCount = 3;

} // namespace

std::vector<std::size_t> firstLargerSearches(const std::vector<std::size_t> &faceless) {
  if (faceless.size() <= firstLargerSearchCount) {
    return faceless;
  }
  std::vector<std::size_t> first;
  // With 10 entries this picks positions 1, 5 and 8; above three entries the picks are distinct
  // and ascending.
  for (std::size_t k = 0; k < firstLargerSearchCount; ++k) {
    // The middles of equal parts, so that neither end is favoured.
    first.push_back(faceless[(2 * k + 1) * faceless.size() / (2 * firstLargerSearchCount)]);
  }
  return first;
}

void searchFacelessLarger(
    const std::vector<std::size_t> &faceless,
    const std::function<std::vector<bool>(const std::vector<std::size_t> &)> &searchLarger) {
  if (faceless.empty()) {
    return;
  }
  const std::vector<std::size_t> first = firstLargerSearches(faceless);
  const std::vector<bool> found = searchLarger(first);
  if (std::find(found.begin(), found.end(), true) == found.end()) {
    return;
  }
  std::vector<std::size_t> rest;
  // Needs both lists ascending, or probed samples could be searched twice.
  std::set_difference(faceless.begin(), faceless.end(), first.begin(), first.end(),
                      std::back_inserter(rest));
  if (!rest.empty()) {
    searchLarger(rest);
  }
}

std::vector<SampleRun> planSampleRuns(const std::vector<double> &times,
                                      const std::vector<double> &keyframeTimes, int workerCount) {
  std::vector<SampleRun> runs;
  if (times.empty()) {
    return runs;
  }
  const std::size_t workers = std::size_t(std::max(1, workerCount));
  // Runs of at least this length make at most `workers` runs.
  const std::size_t shortestRun = (times.size() + workers - 1) / workers;
  // A keyframe exactly at a sample's time counts for that sample, so the gap before it may be cut.
  const auto keyframesUpTo = [&](double time) {
    return std::upper_bound(keyframeTimes.begin(), keyframeTimes.end(), time) -
           keyframeTimes.begin();
  };
  std::size_t first = 0;
  for (std::size_t index = 1; index < times.size(); ++index) {
    const bool keyframeBetween =
        keyframeTimes.empty() || keyframesUpTo(times[index]) != keyframesUpTo(times[index - 1]);
    // Ten times and four workers without keyframes give lengths 3, 3, 3 and 1; a gap lacking a
    // keyframe lengthens the run instead.
    if (keyframeBetween && index - first >= shortestRun) {
      runs.push_back({first, index});
      first = index;
    }
  }
  runs.push_back({first, times.size()});
  return runs;
}

int decoderThreadsPerRun(int slotCount, std::size_t runCount) {
  // Eight slots over three runs give two threads each.
  return std::max(1, slotCount / int(std::max<std::size_t>(1, runCount)));
}
