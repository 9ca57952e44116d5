#pragma once

#include "job/JobContext.h"
#include "tools/VideoProcessingError.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

// A source the render left out so that the others could still become a film.
struct SkippedSource {
  QString path;
  // Short German reason for the log and the report, such as "keine Videospur".
  QString reason;
  friend bool operator==(const SkippedSource &, const SkippedSource &) = default;
};

// "Übersprungen: clip.mp4 (keine Videospur)".
QString skippedSourceLine(const SkippedSource &skipped);

// The job's warning after `count` sources were left out: "2 Datei(en) übersprungen, siehe Log.".
QString skippedSourcesWarning(std::size_t count);

// Writes the warning line of `skipped`.
void warnSkipped(JobContext &context, const SkippedSource &skipped);

// Records `skipped` in `list` and writes its warning line.
void skipSource(JobContext &context, std::vector<SkippedSource> &list, SkippedSource skipped);

// Why a source that failed with `error` can be left out ("nicht lesbar", "keine Videospur"); none
// for errors that concern the whole render (cancellation, a tool that cannot be started, ...).
std::optional<QString> sourceSkipReason(const VideoProcessingError &error);
