#pragma once

#include "job/JobContext.h"
#include "job/RenderState.h"
#include "settings/MiravelProject.h"
#include "settings/RenderSettings.h"

#include <optional>

// The body of every render job: checks the settings and the tools, holds the output's lock
// throughout, clears abandoned working folders and hands the job to the flow of its mode: the photo
// morph, or the video film (a fresh render without a project, or the re-render of a loaded one).
RenderOutcome render(JobContext &context, const RenderSettings &settings,
                     const std::optional<MiravelProject> &existingProject);
