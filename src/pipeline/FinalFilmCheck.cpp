/*
 * Derives the film a join should give from the clip count and settings alone, then measures the
 * joined file against that plan, throwing on a fault.
 */
#include "pipeline/FinalFilmCheck.h"

#include "pipeline/ClipFrames.h"
#include "pipeline/CrossfadePlan.h"
#include "pipeline/MadeFileCheck.h"
#include "tools/VideoProcessingError.h"

PlannedFilm plannedFilm(qsizetype clipCount, const RenderSettings &settings,
                        VideoDimensions target) {
  // A lone clip has no neighbour to cross, so a configured transition of 0.5 s counts as 0 for one
  // clip and as 0.5 from two on.
  const double transitionSeconds = clipCount > 1 ? settings.transitionLength : 0;
  const CrossfadeTimeline timeline =
      crossfadeTimeline(clipCount, settings.targetClipLength, transitionSeconds, settings.fps);
  // The count must not be negative: the cast to an unsigned size would turn -1 into a huge vector
  // length.
  return PlannedFilm{target, timeline.filmFrames(), settings.fps,
                     std::vector<double>(std::size_t(clipCount),
                                         framesSeconds(timeline.clipFrames, settings.fps))};
}

std::optional<AudioStreamFacts> checkFinishedFilm(JobContext &context, const QString &ffprobe,
                                                  const QString &film, const PlannedFilm &plan,
                                                  const QString &stepName) {
  // A film within a frame of the plan is the planned film.
  const MadeFileVerdict verdict =
      checkMadeFile(context, ffprobe, film, MadeFilePlan{plan.size, plan.frames, plan.fps, 1});
  // Throwing here means a caller receives sound facts only for a film that matched its plan.
  if (verdict.fault) {
    throw VideoProcessingError::incompleteOutput(stepName, *verdict.fault);
  }
  return verdict.sound;
}
