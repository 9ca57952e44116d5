#pragma once

#include "tools/CancellationToken.h"
#include "tools/ProcessRunner.h"

#include <QString>

// Which optional filters an ffmpeg build offers; not every build carries libvidstab or drawtext.
struct FFmpegFilterAvailability {
  bool hasVidstabDetect = false;
  bool hasVidstabTransform = false;
  bool hasDeshake = false;
  bool hasDrawtext = false;

  // Vidstab needs both of its filters: one measures the shake, the other removes it.
  bool hasVidstab() const { return hasVidstabDetect && hasVidstabTransform; }
  friend bool operator==(const FFmpegFilterAvailability &,
                         const FFmpegFilterAvailability &) = default;
};

// Reads the output of "ffmpeg -filters". A plain text search is enough: the names are distinctive
// and only their presence matters.
FFmpegFilterAvailability parseFilterAvailability(const QString &filterListOutput);

// Asks `ffmpeg` for its filter list (not shown in the log). Fails with ffmpegFailed (step
// "Filterprüfung") on a non-zero exit, and with the errors of ProcessRunner::run; a listing
// stopped by `cancellation` fails with the cancellation error.
FFmpegFilterAvailability availableFilters(ProcessRunner &service, const QString &ffmpeg,
                                          const SharedCancellationToken &cancellation);
