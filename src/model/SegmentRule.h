#pragma once

#include "settings/RenderSettings.h"

// The settings by which a fresh render places a segment window that no analysis chooses.
struct SegmentRule {
  // The segment length setting; a shorter video gives all it has.
  double segmentLength = 0;
  bool takeMiddleSegment = true;
  double startOffset = 0;
};

SegmentRule segmentRule(const RenderSettings &settings);

// The start of a segment of `segmentLength` seconds (already limited to the video's duration)
// when no analysis chooses it: the middle of the video or its beginning, shifted by the start
// offset and kept inside the video.
double fallbackSegmentStart(double videoDurationSeconds, double segmentLength,
                            const SegmentRule &rule);
