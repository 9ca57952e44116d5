#pragma once

#include "job/JobContext.h"
#include "settings/RenderSettings.h"

#include <QString>

// One clip's segment and where its stabilisation runs.
struct SegmentStabilization {
  // The cut segment, whose frames are `frameSize`, and the stabilised file to write.
  QString input;
  QString output;
  VideoDimensions frameSize;
  QString ffmpeg;
  // The working folder, where vidstab's transform file of the clip is written.
  QString workingFolder;
  int clipNumber = 0;
  int totalClips = 0;
  // The encoder threads of the clip's children.
  int encoderThreads = 1;
};

// Stabilises `segment.input` into `segment.output` with the settings' method and returns the file
// to normalise: the output, or the input itself when every method failed. A failing method falls
// back to the next (vidstab, then deshake, then none) with warning lines in the log, so
// stabilisation never fails a render; only a cancellation of the job ends it, with the
// cancellation error.
QString stabilizeSegment(JobContext &context, const SegmentStabilization &segment,
                         const RenderSettings &settings);

// Both vidstab passes, run in the working folder. Returns the output; fails with ffmpegFailed, a
// launch error or the cancellation error.
QString stabilizeWithVidStab(JobContext &context, const SegmentStabilization &segment,
                             const RenderSettings &settings);

// The one-pass deshake filter. Returns the output; fails like stabilizeWithVidStab.
QString stabilizeWithDeshake(JobContext &context, const SegmentStabilization &segment,
                             const RenderSettings &settings);
