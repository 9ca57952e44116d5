#pragma once

#include "job/JobContext.h"
#include "sources/MediaFacts.h"

#include <QString>

#include <optional>

// The duration in seconds as ffprobe writes "format=duration": the whole trimmed text must be one
// finite number greater than 0. None for anything else (N/A, empty, two lines, 0).
std::optional<double> parseDurationOutput(const QString &output);

// The facts in ffprobe's JSON answer to the arguments probeMedia passes. Lines ffprobe wrote to
// its error stream before or after the JSON object are ignored. None when there is no readable
// object or no usable duration.
std::optional<MediaFacts> parseMediaFacts(const QString &output);

// Measures `file` with one `ffprobe` call (output not logged). Fails with ffprobeFailed carrying
// the file and ffprobe's output, or with the errors of running it (cancellation, launch); a probe
// the job's cancel stopped fails with the cancellation error, never ffprobeFailed. A file without a
// picture stream is no failure here: its facts have no `video`.
MediaFacts probeMedia(JobContext &context, const QString &ffprobe, const QString &file);
