/*
 * Converts between seconds and whole frames, rounding up beyond the tolerance.
 */
#include "pipeline/ClipFrames.h"

#include <cmath>

std::int64_t wholeFramesFrom(double frames) {
  // 55.004 gives 55, but 55.02 gives 56.
  return static_cast<std::int64_t>(std::ceil(frames - frameTolerance));
}

std::int64_t clipFrameCount(double clipSeconds, std::int64_t fps) {
  return wholeFramesFrom(clipSeconds * static_cast<double>(fps));
}

double framesSeconds(std::int64_t frames, std::int64_t fps) {
  return static_cast<double>(frames) / static_cast<double>(fps);
}
