#pragma once

#include "pipeline/JobContext.h"
#include "pipeline/RenderState.h"
#include "settings/MiravelProject.h"
#include "settings/RenderSettings.h"

#include <QString>

#include <optional>

// The body of every render job: a fresh render (no project) or the re-render of a loaded project.
// Photo morphing is handed over to its own flow after the settings and tools are checked. The job
// holds the output's lock throughout, and the joined film replaces the earlier output only after
// it has been checked against the plan.
RenderOutcome render(JobContext &context, const RenderSettings &settings,
                     const std::optional<MiravelProject> &existingProject);

// Where a re-render writes a clip: always inside its own working folder, under the clip's own
// "clip_NNNN.mp4" name or, for any other name, the one of its index. A project file can thus never
// direct a render to write elsewhere.
QString rebasedClipPath(const MiravelProjectClip &clip, const QString &workingFolder);
