#pragma once

#include "job/JobContext.h"
#include "settings/RenderSettings.h"
#include "sources/MediaFacts.h"

#include <QString>
#include <QStringList>

#include <vector>

// What the joined film must be before it may replace the user's earlier output.
struct PlannedFilm {
  VideoDimensions size;
  // The film's frames, from the frame plan.
  std::int64_t frames = 0;
  std::int64_t fps = 0;
  // How long each clip's picture runs, in clip order: its whole frames (see clipFrameCount).
  std::vector<double> clipPictureSeconds;
};

// The film the join of `clipCount` clips must give, from the frame plan alone: every clip has the
// same whole number of frames, back to back they follow each other, with crossfades each begins
// where the crossfade timeline puts it and the last one plays whole.
PlannedFilm plannedFilm(qsizetype clipCount, const RenderSettings &settings,
                        VideoDimensions target);

// Checks the joined `film` with checkMadeFile: it opens, has exactly one video stream of the
// planned size, its picture's packets are the plan's frames within one frame, its last frame
// decodes and its sound ends with its picture. Raises incompleteOutput naming `stepName`
// otherwise. Returns the facts of the film's first sound stream; none when it has no sound.
std::optional<AudioStreamFacts> checkFinishedFilm(JobContext &context, const QString &ffprobe,
                                                  const QString &film, const PlannedFilm &plan,
                                                  const QString &stepName);
