#pragma once

#include "face/BestSegmentAnalyzer.h"
#include "job/JobContext.h"
#include "model/SegmentRule.h"
#include "settings/RenderSettings.h"
#include "sources/VideoFile.h"

#include <functional>
#include <optional>
#include <vector>

using BestSegmentDetector = std::function<std::optional<BestSegmentResult>(
    JobScheduler &scheduler, const QString &source, double durationSeconds, double segmentLength,
    const SharedCancellationToken &cancellation)>;

// Where a fresh render's clip begins, and the faces the search measured on the way when it chose
// the start (empty otherwise): the face crop of the segment is taken from them, and the face
// track takes those of its samples the search measured too.
struct SegmentChoice {
  double start = 0;
  std::vector<TimedFace> measuredFaces;
  FaceTrackMeasurement sampledTrack;
};

// Where a fresh render's clip begins: the fallback start, or, with the best-segment search on and
// something to choose, the window where face and eyes are best visible. A failing search ends in
// the fallback with a warning line; only a cancellation of the job ends it with the cancellation
// error. `clipNumber` (from 1) and `totalClips` are used in texts only. `detectBestSegment` is the
// search; tests pass one whose outcome they choose.
SegmentChoice chooseSegment(
    JobContext &context, const VideoFile &video, double segmentLength,
    const RenderSettings &settings, int clipNumber, int totalClips,
    const BestSegmentDetector &detectBestSegment = &BestSegmentAnalyzer::detectBestSegment);

// The start of chooseSegment's choice.
double initialSegmentStart(
    JobContext &context, const VideoFile &video, double segmentLength,
    const RenderSettings &settings, int clipNumber, int totalClips,
    const BestSegmentDetector &detectBestSegment = &BestSegmentAnalyzer::detectBestSegment);
