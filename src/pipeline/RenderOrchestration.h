#pragma once

#include "pipeline/JobContext.h"
#include "pipeline/RenderState.h"
#include "settings/MiravelProject.h"
#include "settings/RenderSettings.h"

#include <optional>

// The body of every render job: a fresh render (no project) or the re-render of a loaded project.
RenderOutcome render(JobContext &context, const RenderSettings &settings,
                     const std::optional<MiravelProject> &existingProject);
