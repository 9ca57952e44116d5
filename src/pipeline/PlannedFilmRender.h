#pragma once

#include "job/JobContext.h"
#include "model/RenderState.h"
#include "pipeline/VideoRenderPlan.h"
#include "tools/ToolDiscovery.h"

// Carries out `plan` in its working folder (made, and handed to the job, before the plan): checks
// the cached clips a re-render reuses and the sources of the ones it makes (a broken cached clip
// is made again, an unreadable source left out), makes the clips, joins them as planned with the
// clips' sound and the music, checks the joined film against the frame plan of the clips made,
// and only then replaces the earlier output, installs a staged review cache and writes the report
// and the project file.
RenderOutcome renderPlannedFilm(JobContext &context, const VideoRenderPlan &plan,
                                const ToolPaths &tools);
