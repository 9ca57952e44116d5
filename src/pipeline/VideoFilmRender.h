#pragma once

#include "job/JobContext.h"
#include "model/MiravelProject.h"
#include "model/RenderState.h"
#include "pipeline/VideoRenderPlan.h"
#include "settings/RenderSettings.h"
#include "tools/ToolDiscovery.h"

#include <optional>

// Carries out `plan` in its working folder (made, and handed to the job, before the plan): checks
// the cached clips a re-render reuses and the sources of the ones it makes (a broken cached clip
// is made again, an unreadable source left out), makes the clips, joins them as planned with the
// clips' sound and the music, checks the joined film against the frame plan of the clips made,
// and only then replaces the earlier output, installs a staged review cache and writes the report
// and the project file.
RenderOutcome renderPlannedFilm(JobContext &context, const VideoRenderPlan &plan,
                                const ToolPaths &tools);

// The video flow of a render, after the settings and both tools have been checked and while the
// output is locked: a fresh film (no project) or the re-render of a loaded project, each planned
// and then carried out by renderPlannedFilm.
RenderOutcome renderVideoFilm(JobContext &context, const RenderSettings &settings,
                              const ToolPaths &tools,
                              const std::optional<MiravelProject> &existingProject);
