#pragma once

#include "settings/MiravelProject.h"

#include <QString>

#include <functional>
#include <optional>

// Writes the project next to its output file, atomically. A failure is reported through `log` as
// a warning line and never raised: the project in memory keeps its changes.
void saveProject(const MiravelProject &project, const std::function<void(const QString &)> &log);

// Reads and strictly decodes a project file; on failure none, with a German reason in `error`.
std::optional<MiravelProject> readProjectFile(const QString &path, QString *error);
