#pragma once

#include "model/MiravelProject.h"
#include "settings/RenderSettings.h"

#include <QString>

#include <optional>

// What the front ends ask about a project's input folder before they start a job.

// The folder the project's sources are listed from: the recorded one, else (files of older
// versions) the folder holding most of the clips' sources, ties to the earliest clip. None for a
// project without either.
std::optional<QString> projectInputFolder(const MiravelProject &project);

// Whether a render with `settings` takes photos of the input folder in as well as videos.
bool takesPhotosIn(const RenderSettings &settings);

// Lists `inputFolder` for sources the project does not know yet, the kinds a render with
// `settings` takes in, without measuring anything; none when the folder cannot be listed. Safe to
// call on any thread.
std::optional<int> newSourceCountInFolder(const MiravelProject &project, const QString &inputFolder,
                                          const RenderSettings &settings);
