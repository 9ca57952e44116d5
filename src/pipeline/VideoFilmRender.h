#pragma once

#include "job/JobContext.h"
#include "model/MiravelProject.h"
#include "model/RenderState.h"
#include "settings/RenderSettings.h"
#include "tools/ToolDiscovery.h"

#include <optional>

// The video flow of a render, after the settings and both tools have been checked and while the
// output is locked: a fresh film (no project) or the re-render of a loaded project, each planned
// and then carried out by renderPlannedFilm.
RenderOutcome renderVideoFilm(JobContext &context, const RenderSettings &settings,
                              const ToolPaths &tools,
                              const std::optional<MiravelProject> &existingProject);
