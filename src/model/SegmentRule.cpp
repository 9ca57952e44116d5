/*
 * Places a segment window by arithmetic on three settings, then limits the start to the video.
 */
#include "model/SegmentRule.h"

#include <algorithm>

SegmentRule segmentRule(const RenderSettings &settings) {
  return {settings.segmentLength, settings.takeMiddleSegment, settings.startOffset};
}

double fallbackSegmentStart(double videoDurationSeconds, double segmentLength,
                            const SegmentRule &rule) {
  // For 10 s of video and a 4 s middle segment, offset 1 gives 4; offset 5 gives 8, limited to 6.
  const double preferred =
      rule.takeMiddleSegment && videoDurationSeconds > rule.segmentLength
          ? (videoDurationSeconds - rule.segmentLength) / 2.0 + rule.startOffset
          : rule.startOffset;
  const double latest = std::max(0.0, videoDurationSeconds - segmentLength);
  return std::min(latest, std::max(0.0, preferred));
}
