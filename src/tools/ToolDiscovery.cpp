/*
 * Finds the ffmpeg and ffprobe executables. validateTools resolves each tool through candidate,
 * which either insists on the given override or searches the folders with findExecutable. Both
 * ways end in the same isExecutableFile test, so an override and a found tool meet the same
 * conditions.
 */
#include "tools/ToolDiscovery.h"

#include "tools/VideoProcessingError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A bad override throws instead of falling back to the search, so an empty result means that the
// search found nothing.
std::optional<QString> candidate(const std::optional<QString> &override, const QString &toolName,
                                 const ToolSearchLocations &locations) {
  if (override) {
    if (!isExecutableFile(*override)) {
      throw VideoProcessingError::invalidToolPath(toolName, *override);
    }
    return override;
  }
  return findExecutable(toolName, locations);
}

} // namespace

ToolSearchLocations ToolSearchLocations::standard() {
  return {{QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")},
          qEnvironmentVariable("PATH")};
}

bool isExecutableFile(const QString &path) {
  if (path.isEmpty()) {
    return false;
  }
  const QByteArray encoded = QFile::encodeName(path);
  struct stat status {};
  // The regular-file test is needed because folders usually carry execute permission too and would
  // pass access() alone.
  return ::stat(encoded.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(encoded.constData(), X_OK) == 0;
}

std::optional<QString> findExecutable(const QString &name, const ToolSearchLocations &locations) {
  QStringList folders = locations.installFolders;
  // A PATH of "/opt/bin::bin" adds only "/opt/bin": the empty entry is dropped by the split and
  // "bin" is relative. It is tried after the install folders.
  for (const QString &entry : locations.pathVariable.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    if (QDir::isAbsolutePath(entry)) {
      folders.append(entry);
    }
  }
  for (const QString &folder : folders) {
    // Cleaning removes doubled slashes, so the folder "/usr/bin/" gives "/usr/bin/ffmpeg".
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + name);
    if (isExecutableFile(path)) {
      return path;
    }
  }
  return std::nullopt;
}

std::optional<QString> findExecutable(const QString &name) {
  return findExecutable(name, ToolSearchLocations::standard());
}

ToolPaths validateTools(const std::optional<QString> &ffmpegOverride,
                        const std::optional<QString> &ffprobeOverride,
                        const ToolSearchLocations &locations) {
  const QString ffmpegName = QStringLiteral("ffmpeg");
  const QString ffprobeName = QStringLiteral("ffprobe");
  const std::optional<QString> ffmpeg = candidate(ffmpegOverride, ffmpegName, locations);
  // Resolved before either missing tool is reported: with no ffmpeg found and a bad ffprobe
  // override, the caller gets invalidToolPath for ffprobe.
  const std::optional<QString> ffprobe = candidate(ffprobeOverride, ffprobeName, locations);
  if (!ffmpeg) {
    throw VideoProcessingError::missingTool(ffmpegName);
  }
  if (!ffprobe) {
    throw VideoProcessingError::missingTool(ffprobeName);
  }
  return {*ffmpeg, *ffprobe};
}

ToolPaths validateTools(const std::optional<QString> &ffmpegOverride,
                        const std::optional<QString> &ffprobeOverride) {
  return validateTools(ffmpegOverride, ffprobeOverride, ToolSearchLocations::standard());
}
