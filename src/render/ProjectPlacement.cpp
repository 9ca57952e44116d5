#include "render/ProjectPlacement.h"

#include "job/WorkingFolders.h"
#include "pipeline/VideoRenderPlan.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString cleanAbsolutePath(const QString &path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString shown(const QString &path) {
  return QDir::toNativeSeparators(path);
}

// The names a cache of `outputFile` has had: the current one and, for outputs other than .mp4,
// the one of earlier versions.
bool isCacheOf(const QString &cacheFolder, const QString &outputFile) {
  return cacheFolder == renderCacheFolderPath(outputFile) ||
         cacheFolder == earlierOutputCompanionPath(outputFile, QStringLiteral("miravel-cache"));
}

// "Miravel-<UUID>" in the temporary folder, or "Miravel-Zwischenclips-<UUID>" beside the output:
// a render without review cache records the folder it worked in, which it has removed or keeps
// as intermediate clips, never as a cache to go on in.
bool isScratchFolder(const QString &folder) {
  const QString name = QFileInfo(folder).fileName();
  const QString prefix = keptWorkingFolderPrefix();
  return isWorkingFolderName(name) ||
         (name.startsWith(prefix) &&
          isWorkingFolderName(QStringLiteral("Miravel-") + name.mid(prefix.size())));
}

} // namespace

std::optional<MiravelProject> placedProject(const MiravelProject &project,
                                            const QString &projectFile, QString *refusal) {
  const QString folder = QFileInfo(cleanAbsolutePath(projectFile)).absolutePath();
  const QString recordedOutput = cleanAbsolutePath(project.outputFilePath);
  const QString recordedCache = cleanAbsolutePath(project.cacheDirectoryPath);
  const bool ownCache = isCacheOf(recordedCache, recordedOutput);
  if (!ownCache && !isScratchFolder(recordedCache)) {
    *refusal =
        QStringLiteral("Das Projekt nennt den Render-Cache %1, der nicht zur Output-Datei %2 "
                       "gehört (ihr Cache ist %3). Miravel arbeitet nur im Cache der "
                       "Output-Datei; bitte lade die Projektdatei, die neben dem Film liegt.")
            .arg(shown(recordedCache), shown(recordedOutput),
                 shown(renderCacheFolderPath(recordedOutput)));
    return std::nullopt;
  }
  MiravelProject placed = project;
  placed.outputFilePath = recordedOutput;
  if (QFileInfo(recordedOutput).absolutePath() != folder) {
    const QString movedOutput = QDir(folder).filePath(QFileInfo(recordedOutput).fileName());
    const QString movedCache = QDir(folder).filePath(QFileInfo(recordedCache).fileName());
    const bool movedAlong =
        QFileInfo::exists(movedOutput) || (ownCache && QFileInfo(movedCache).isDir());
    if (!movedAlong) {
      *refusal = QStringLiteral("Das Projekt nennt die Output-Datei %1, die nicht im Ordner der "
                                "Projektdatei (%2) liegt. Miravel schreibt nur neben die "
                                "Projektdatei; lege Projektdatei, Film und Render-Cache zusammen "
                                "in einen Ordner.")
                     .arg(shown(recordedOutput), shown(folder));
      return std::nullopt;
    }
    placed.outputFilePath = movedOutput;
    if (ownCache) {
      return projectInCache(std::move(placed), movedCache);
    }
  }
  placed.cacheDirectoryPath = recordedCache;
  return placed;
}
