#pragma once

#include "job/JobContext.h"
#include "sources/MediaFacts.h"
#include "settings/RenderSettings.h"

#include <QString>
#include <QStringList>

#include <vector>

// What the joined film must be before it may replace the user's earlier output.
struct PlannedFilm {
  VideoDimensions size;
  double durationSeconds = 0;
  std::int64_t fps = 0;
  // How long each clip's picture runs, in clip order: measured where the film's length depends on
  // it (every clip back to back, the last one with crossfades), the frame-filled target length
  // elsewhere.
  std::vector<double> clipPictureSeconds;
};

// The film the join of `clips` must give: back to back (no transitions) its length is the sum of
// the clips' picture lengths; with crossfades the last clip starts where the plan puts it and plays
// whole. Measured with ffprobe before the join (which may remove the clips), so that rounding of
// clip lengths to whole frames is included.
PlannedFilm plannedFilm(JobContext &context, const QString &ffprobe, const QStringList &clips,
                        const RenderSettings &settings, VideoDimensions target);

// Checks the joined `film` with ffprobe: it opens, has exactly one video stream of the planned
// size, and its length is within a frame of the plan. Raises incompleteOutput naming `stepName`
// otherwise. Returns the facts of the film's first sound stream; none when it has no sound.
std::optional<AudioStreamFacts> checkFinishedFilm(JobContext &context, const QString &ffprobe,
                                                  const QString &film, const PlannedFilm &plan,
                                                  const QString &stepName);
