#pragma once

#include "model/MiravelProject.h"

#include <QString>

#include <optional>

// A project file is data: it may name any output and any cache, and it may have been copied or
// moved since it was written. A job on a loaded project writes the film, the project file and
// the report beside the output and deletes only inside the output's own cache, so the output
// must lie where the project file lies and the cache must be the output's own.

// `project`, as read from `projectFile`, placed where it may be worked on:
// - its output lies in the project file's folder: as it is;
// - project file, film and cache were moved together into another folder (the film or the cache
//   lies beside the project file under its recorded name): the output, the cache and the clip
//   paths rebased into that folder;
// - a cache that is the scratch folder of a render without review cache ("Miravel-<UUID>",
//   "Miravel-Zwischenclips-<UUID>") is accepted: a re-render works in the output's own cache
//   anyway, and an update deletes only there;
// - anything else is refused, with a German reason in `refusal`: an output in another folder, or
//   a cache that belongs to no film or to another.
std::optional<MiravelProject> placedProject(const MiravelProject &project,
                                            const QString &projectFile, QString *refusal);
