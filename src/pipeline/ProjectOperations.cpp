/*
 * Renumbers a project's clips after sorting them, and tells by stored identity and by folder name
 * which folders on disk belong to a project or to the program.
 */
#include "pipeline/ProjectOperations.h"

#include "job/WorkingFolders.h"
#include "sources/VideoDiscovery.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

MiravelProject reorderedProject(const MiravelProject &project, SortMode sortMode) {
  MiravelProject reordered = project;
  reordered.clips = sortedProjectClips(project.clips, sortMode);
  std::int64_t index = 1;
  for (MiravelProjectClip &clip : reordered.clips) {
    // The number follows the sorted place: a clip moved to the front becomes 1.
    clip.index = index++;
  }
  return reordered;
}

bool reviewCacheBelongsTo(const MiravelProject &project, const QString &folder) {
  return reviewCacheIdentity(folder) == project.cacheIdentity;
}

bool isMiravelWorkingFolder(const QString &folder) {
  const QFileInfo info(folder);
  // isDir() follows links, so a link to a folder needs its own refusal.
  if (info.isSymLink() || !info.isDir()) {
    return false;
  }
  // Earlier versions kept intermediate clips in "Miravel-<UUID>" beside the output too.
  static const QRegularExpression temporaryName(
      QStringLiteral("^(Miravel-|%1)[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-"
                     "[0-9A-Fa-f]{12}$")
          .arg(QRegularExpression::escape(keptWorkingFolderPrefix())));
  const QString name = info.fileName();
  // sizeof counts the closing null, 15 - 1 = 14: ".miravel-cache" alone is refused,
  // "a.miravel-cache" passes.
  return (name.endsWith(QLatin1String(".miravel-cache")) &&
          name.size() > qsizetype(sizeof(".miravel-cache") - 1)) ||
         temporaryName.match(name).hasMatch();
}
