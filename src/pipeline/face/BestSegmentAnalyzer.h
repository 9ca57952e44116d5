#pragma once

#include "tools/CancellationToken.h"

#include <QString>

#include <cstdint>
#include <optional>

// The window in which face and both eyes are best visible.
struct BestSegmentResult {
  double start = 0;
  double score = 0;
  std::int64_t goodFrameCount = 0;
  std::int64_t totalFrameCount = 0;
  friend bool operator==(const BestSegmentResult &, const BestSegmentResult &) = default;
};

namespace BestSegmentAnalyzer {

// Samples `source` (of `duration` seconds) on workers of its own and returns the best window of
// `segmentLength` seconds, or none when no sampled frame is good. Fails with the frame grabber's
// or detector's error, or with the cancellation error once `cancellation` is set.
std::optional<BestSegmentResult> detectBestSegment(const QString &source, double duration,
                                                   double segmentLength,
                                                   const SharedCancellationToken &cancellation);

} // namespace BestSegmentAnalyzer
