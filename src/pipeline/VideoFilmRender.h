#pragma once

#include "job/JobContext.h"
#include "model/MiravelProject.h"
#include "model/RenderState.h"
#include "settings/RenderSettings.h"
#include "tools/ToolDiscovery.h"

#include <QString>

#include <optional>

// The video flow of a render, after the settings and both tools have been checked and while the
// output is locked: a fresh film (no project) or the re-render of a loaded project. The joined film
// replaces the earlier output only after it has been checked against the plan.
RenderOutcome renderVideoFilm(JobContext &context, const RenderSettings &settings,
                              const ToolPaths &tools,
                              const std::optional<MiravelProject> &existingProject);

// Where a re-render writes a clip: always inside its own working folder, under the clip's own
// "clip_NNNN.mp4" name or, for any other name, the one of its index. A project file can thus never
// direct a render to write elsewhere.
QString rebasedClipPath(const MiravelProjectClip &clip, const QString &workingFolder);

// `project` with its cache folder and every clip file rebased into `cacheFolder`.
MiravelProject projectInCache(MiravelProject project, const QString &cacheFolder);
