#pragma once

#include "job/JobContext.h"
#include "settings/RenderSettings.h"
#include "tools/FilterAvailability.h"

#include <QString>

// The stabilisation method a render can use with this ffmpeg build. A missing filter never stops
// the render here: it falls back to deshake (or keeps it) and says so as the job's warning and in
// the log.
StabilizationMethod resolveStabilizationMethod(JobContext &context, StabilizationMethod requested,
                                               const FFmpegFilterAvailability &availability);

// Checks the optional filters a video render needs, before anything is rendered. Asks ffmpeg only
// when stabilisation or clip numbers are wanted. Fails with invalidSettings when clip numbers are
// wanted and drawtext is missing; writes the resolved stabilisation method into `settings`, so that
// every later stage and the report use it.
void applyVideoCapabilityRules(JobContext &context, RenderSettings &settings,
                               const QString &ffmpeg);
