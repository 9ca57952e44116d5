#pragma once

#include "model/MiravelProject.h"
#include "settings/RenderOptions.h"

#include <QString>

// A copy of `project` with its clips in the order of `sortMode`, renumbered from 1. Clip files and
// render marks are unchanged.
MiravelProject reorderedProject(const MiravelProject &project, SortMode sortMode);

// Whether the review cache `folder` holds the clips of `project`: both carry the same identity,
// or neither does (a project and cache of an earlier version, trusted as they are).
bool reviewCacheBelongsTo(const MiravelProject &project, const QString &folder);

// Whether `folder` is one this program creates for its work and may therefore delete: a real
// folder (no symbolic link) named "*.miravel-cache", "Miravel-<UUID>" or
// "Miravel-Zwischenclips-<UUID>".
bool isMiravelWorkingFolder(const QString &folder);
