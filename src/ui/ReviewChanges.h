#pragma once

#include "model/MiravelProject.h"
#include "settings/RenderSettings.h"

#include <vector>

// The clips in review order (see orderedProjectClips) with every clip marked that the next render
// makes again: the ones the project marks, and those whose file shows another number than their
// place now.
std::vector<MiravelProjectClip> reviewedClips(const MiravelProject &project, SortMode sortMode);

// Whether the review holds work the film does not show yet: a clip marked for rendering (a moved
// window, a switched take, a new clip) or a new order. A fresh render would throw it away.
bool reviewHasPendingChanges(const MiravelProject &project, SortMode sortMode);

// Whether `settings` would shape clips as the project's clip files were shaped, so that a
// re-render could keep them. A project of an older version records no shaping and is trusted as it
// is.
bool clipsMatchSettings(const MiravelProject &project, const RenderSettings &settings);
