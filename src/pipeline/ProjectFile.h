#pragma once

#include "job/AtomicFile.h"
#include "model/MiravelProject.h"

#include <QString>

#include <functional>
#include <optional>

// Writes the project next to its output file, atomically: the file holds the project it held or
// the whole new one, never a part. Raises the errors of writeFileAtomically.
void writeProjectFile(const MiravelProject &project, Durability durability = Durability::onDisk);

// The same for saves that must not stop anything: a failure (a full drive named as such) is
// reported through `log` as a warning line and never raised: the project in memory keeps its
// changes.
void saveProject(const MiravelProject &project, const std::function<void(const QString &)> &log,
                 Durability durability = Durability::onDisk);

// Reads and strictly decodes a project file; on failure none, with a German reason in `error`.
std::optional<MiravelProject> readProjectFile(const QString &path, QString *error);
