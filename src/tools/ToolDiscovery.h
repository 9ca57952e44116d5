#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The executables a render runs.
struct ToolPaths {
  QString ffmpeg;
  QString ffprobe;
  friend bool operator==(const ToolPaths &, const ToolPaths &) = default;
};

// Where tools are looked for: fixed install folders first, then the folders of a PATH-style
// variable, left to right.
struct ToolSearchLocations {
  QStringList installFolders;
  QString pathVariable;

  // /usr/local/bin first so that a locally built ffmpeg (often the one with more filters) wins
  // over the distribution's; /bin for systems whose /usr is not merged. Then this process's PATH.
  static ToolSearchLocations standard();
};

// The first executable regular file named `name` in `locations`, as an absolute path. Empty
// entries of the PATH variable are skipped, and so are relative ones: they would make the result
// depend on whichever folder the program happens to be started from.
std::optional<QString> findExecutable(const QString &name, const ToolSearchLocations &locations);
std::optional<QString> findExecutable(const QString &name);

// Whether `path` names a regular file (after following links) that this user may execute.
bool isExecutableFile(const QString &path);

// The ffmpeg and ffprobe a render uses: each override when given (it must be an executable file,
// otherwise invalidToolPath), else the first one found. Both overrides are judged before a missing
// tool is reported (missingTool).
ToolPaths validateTools(const std::optional<QString> &ffmpegOverride,
                        const std::optional<QString> &ffprobeOverride,
                        const ToolSearchLocations &locations);
ToolPaths validateTools(const std::optional<QString> &ffmpegOverride,
                        const std::optional<QString> &ffprobeOverride);
