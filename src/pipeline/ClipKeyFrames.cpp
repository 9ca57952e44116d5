#include "pipeline/ClipKeyFrames.h"

#include "platform/KeyframeIndex.h"

#include <cmath>

std::vector<std::int64_t> clipKeyFrames(const QString &clip, std::int64_t fps) {
  const std::vector<double> times = indexedKeyframeTimes(clip);
  // The index holds decoding times; they run one frame per frame, shifted alike for every key
  // frame of a closed group of pictures, so the distances from the first tell the frame numbers.
  std::vector<std::int64_t> frames;
  for (const double time : times) {
    frames.push_back(std::llround((time - times.front()) * static_cast<double>(fps)));
  }
  return frames;
}
