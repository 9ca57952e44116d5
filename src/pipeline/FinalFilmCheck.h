#pragma once

#include "job/JobContext.h"
#include "settings/RenderSettings.h"

#include <QString>
#include <QStringList>

// What the joined film must be before it may replace the user's earlier output.
struct PlannedFilm {
  VideoDimensions size;
  double durationSeconds = 0;
  std::int64_t fps = 0;
};

// The film the join of `clips` must give: back to back (no transitions) its length is the sum of
// the clips' lengths; with crossfades the last clip starts where the plan puts it and plays
// whole. Measured with ffprobe before the join (which may remove the clips), so that rounding of
// clip lengths to whole frames is included.
PlannedFilm plannedFilm(JobContext &context, const QString &ffprobe, const QStringList &clips,
                        const RenderSettings &settings, VideoDimensions target);

// Checks the joined `film` with ffprobe: it opens, has exactly one video stream of the planned
// size, and its length is within a frame of the plan. Raises incompleteOutput naming `stepName`
// otherwise.
void checkFinishedFilm(JobContext &context, const QString &ffprobe, const QString &film,
                       const PlannedFilm &plan, const QString &stepName);
