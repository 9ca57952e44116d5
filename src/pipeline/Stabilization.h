#pragma once

#include "job/JobContext.h"
#include "settings/RenderSettings.h"

#include <QString>

// Stabilises the cut segment `input`, whose frames are `frameSize`, into `output` with the
// settings' method and returns the file to normalise: `output`, or `input` itself when every
// method failed. A failing method falls back to the next (vidstab, then deshake, then none) with
// warning lines in the log, so stabilisation never fails a render; only a cancellation of the job
// ends it, with the cancellation error.
QString stabilizeSegment(JobContext &context, const QString &input, const QString &output,
                         VideoDimensions frameSize, const RenderSettings &settings,
                         const QString &ffmpeg, const QString &tempDirectory, int clipNumber,
                         int totalClips);

// Both vidstab passes, run in `tempDirectory`, where the clip's transform file is written.
// Returns `output`; fails with ffmpegFailed, a launch error or the cancellation error.
QString stabilizeWithVidStab(JobContext &context, const QString &input, const QString &output,
                             VideoDimensions frameSize, const RenderSettings &settings,
                             const QString &ffmpeg, const QString &tempDirectory, int clipNumber,
                             int totalClips);

// The one-pass deshake filter. Returns `output`; fails like stabilizeWithVidStab.
QString stabilizeWithDeshake(JobContext &context, const QString &input, const QString &output,
                             const RenderSettings &settings, const QString &ffmpeg, int clipNumber,
                             int totalClips);
