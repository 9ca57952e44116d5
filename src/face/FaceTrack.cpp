#include "face/FaceTrack.h"

#include "face/ChildFace.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace FaceTrack {

namespace {

// How far the face may be from its predicted place, in face heights: a base for the detector's
// scatter and the prediction's error, and a growth per second of absence.
constexpr double reachFaceHeights = 0.6;
constexpr double reachFaceHeightsPerSecond = 1.5;
// How much the face may change its size, as a factor's logarithm, likewise.
constexpr double sizeReach = 0.25;
constexpr double sizeReachPerSecond = 0.5;
constexpr double glideSeconds = 0.5;
// Two choices of the child rule agree when they lie within this many face heights of each other.
constexpr double anchorAgreementFaceHeights = 0.5;

struct Sighting {
  std::size_t sample = 0;
  FacePose pose;
};

FacePose blend(const FacePose &from, const FacePose &to, double share) {
  FacePose pose;
  pose.eyeMidpoint = from.eyeMidpoint + (to.eyeMidpoint - from.eyeMidpoint) * share;
  pose.faceHeightPixels =
      from.faceHeightPixels + (to.faceHeightPixels - from.faceHeightPixels) * share;
  pose.rollRadians = from.rollRadians + (to.rollRadians - from.rollRadians) * share;
  return pose;
}

// Follows the face from `start` through the samples in the direction `step` (+1 or -1).
void follow(const std::vector<TrackSample> &samples, Sighting start, int step,
            std::vector<std::optional<FacePose>> &followed) {
  Sighting last = start;
  std::optional<Sighting> beforeLast;
  for (auto index = std::ptrdiff_t(start.sample) + step;
       index >= 0 && index < std::ptrdiff_t(samples.size()); index += step) {
    const TrackSample &sample = samples[std::size_t(index)];
    const double absent = std::abs(sample.seconds - samples[last.sample].seconds);
    FacePose predicted = last.pose;
    if (beforeLast) {
      const double between = samples[last.sample].seconds - samples[beforeLast->sample].seconds;
      if (std::abs(between) > 0) {
        predicted = blend(beforeLast->pose, last.pose,
                          1 + (sample.seconds - samples[last.sample].seconds) / between);
      }
    }
    const double height = last.pose.faceHeightPixels;
    const double placeReach = (reachFaceHeights + reachFaceHeightsPerSecond * absent) * height;
    const double scaleReach = sizeReach + sizeReachPerSecond * absent;
    const FaceSighting *best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const FaceSighting &face : sample.faces) {
      const double place = QLineF(face.pose.eyeMidpoint, predicted.eyeMidpoint).length();
      const double scale = std::abs(std::log(face.pose.faceHeightPixels / std::max(height, 1e-9)));
      if (!(place <= placeReach) || !(scale <= scaleReach)) {
        continue;
      }
      const double distance = place / std::max(height, 1e-9) + scale;
      if (distance < bestDistance) {
        best = &face;
        bestDistance = distance;
      }
    }
    if (best) {
      followed[std::size_t(index)] = best->pose;
      beforeLast = last;
      last = Sighting{std::size_t(index), best->pose};
    }
  }
}

} // namespace

std::vector<std::optional<FacePose>> followChildFace(const std::vector<TrackSample> &samples) {
  // The face the child rule picks on each sample.
  struct Choice {
    Sighting sighting;
    double score = 0;
  };
  std::vector<Choice> choices;
  for (std::size_t index = 0; index < samples.size(); ++index) {
    const FaceSighting *chosen = nullptr;
    double chosenScore = -std::numeric_limits<double>::infinity();
    for (const FaceSighting &face : samples[index].faces) {
      const double score = ChildFace::score(face.normalisedBox);
      if (score > chosenScore && face.pose.faceHeightPixels > 0) {
        chosen = &face;
        chosenScore = score;
      }
    }
    if (chosen) {
      choices.push_back({{index, chosen->pose}, chosenScore});
    }
  }
  std::vector<std::optional<FacePose>> followed(samples.size());
  if (choices.empty()) {
    return followed;
  }
  // The track starts at the choice most other choices agree with in place and size, so that a
  // face the rule picks only while it passes by does not become the child; among equally
  // supported choices the best scored.
  const auto agree = [](const FacePose &one, const FacePose &other) {
    return QLineF(one.eyeMidpoint, other.eyeMidpoint).length() <=
               anchorAgreementFaceHeights * one.faceHeightPixels &&
           std::abs(std::log(other.faceHeightPixels / one.faceHeightPixels)) <= sizeReach;
  };
  const Choice *anchor = nullptr;
  std::size_t anchorSupport = 0;
  for (const Choice &candidate : choices) {
    const auto support =
        std::size_t(std::count_if(choices.begin(), choices.end(), [&](const Choice &other) {
          return agree(candidate.sighting.pose, other.sighting.pose);
        }));
    if (!anchor || support > anchorSupport ||
        (support == anchorSupport && candidate.score > anchor->score)) {
      anchor = &candidate;
      anchorSupport = support;
    }
  }
  const Sighting &start = anchor->sighting;
  followed[start.sample] = start.pose;
  follow(samples, start, +1, followed);
  follow(samples, start, -1, followed);
  return followed;
}

std::optional<std::vector<FacePose>>
framePoses(const std::vector<TrackSample> &samples,
           const std::vector<std::optional<FacePose>> &followed,
           const std::vector<double> &frameSeconds) {
  std::vector<Sighting> sightings;
  for (std::size_t index = 0; index < followed.size() && index < samples.size(); ++index) {
    if (followed[index]) {
      sightings.push_back({index, *followed[index]});
    }
  }
  if (sightings.empty()) {
    return std::nullopt;
  }
  std::vector<FacePose> poses;
  poses.reserve(frameSeconds.size());
  std::size_t next = 0;
  for (const double seconds : frameSeconds) {
    while (next < sightings.size() && samples[sightings[next].sample].seconds <= seconds) {
      ++next;
    }
    if (next == 0) {
      poses.push_back(sightings.front().pose);
      continue;
    }
    if (next == sightings.size()) {
      poses.push_back(sightings.back().pose);
      continue;
    }
    const Sighting &before = sightings[next - 1];
    const Sighting &after = sightings[next];
    const double from = samples[before.sample].seconds;
    const double to = samples[after.sample].seconds;
    if (after.sample == before.sample + 1) {
      poses.push_back(blend(before.pose, after.pose, (seconds - from) / std::max(to - from, 1e-9)));
      continue;
    }
    // Lost in between: hold, then glide in with an eased start and end.
    const double glideStart = std::max(from, to - glideSeconds);
    const double share =
        std::clamp((seconds - glideStart) / std::max(to - glideStart, 1e-9), 0.0, 1.0);
    poses.push_back(blend(before.pose, after.pose, share * share * (3 - 2 * share)));
  }
  return poses;
}

} // namespace FaceTrack
