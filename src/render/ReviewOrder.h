#pragma once

#include "model/MiravelProject.h"
#include "settings/RenderOptions.h"

#include <QUuid>

#include <optional>
#include <vector>

// The clips in the order the review shows them for `sortMode`, with `index` renumbered from 1.
// The copies are for display only; the project keeps its own order and numbers. By modification
// date the stored order stands, since the controller already put the project in that order.
std::vector<MiravelProjectClip> orderedProjectClips(std::vector<MiravelProjectClip> clips,
                                                    SortMode sortMode);

// The clip with `clipId` as the project holds it now, if any.
std::optional<MiravelProjectClip> currentClip(const std::optional<MiravelProject> &project,
                                              const QUuid &clipId);
