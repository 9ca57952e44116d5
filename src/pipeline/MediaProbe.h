#pragma once

#include "pipeline/JobContext.h"
#include "settings/RenderSettings.h"

#include <QString>

#include <optional>

// The duration in seconds that ffprobe printed for "format=duration": the whole trimmed text must
// be one finite number greater than 0, with a decimal point. None for anything else (N/A, empty,
// two lines, 0).
std::optional<double> parseDurationOutput(const QString &output);

// The frame size that ffprobe printed as "WIDTHxHEIGHT" (first non-empty line), each made even
// and at least 2. None when the line does not hold exactly two positive whole numbers.
std::optional<VideoDimensions> parseDimensionsOutput(const QString &output);

// Measures `file` with `ffprobe` (output not logged). Fails with ffprobeFailed carrying the file
// and ffprobe's output, or with the errors of running it (cancellation, launch).
double probeDuration(JobContext &context, const QString &ffprobe, const QString &file);
// The stored size of the first video stream; a rotation flag is not applied.
VideoDimensions probeDimensions(JobContext &context, const QString &ffprobe, const QString &file);
