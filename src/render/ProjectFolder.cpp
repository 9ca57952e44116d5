/*
 * Finds a project's input folder and counts what is new in a folder. The path from
 * projectInputFolder can be handed to newSourceCountInFolder, whose settings decide through
 * sourceKinds what gets listed. Nothing is kept between calls.
 */
#include "render/ProjectFolder.h"

#include "pipeline/ProjectUpdate.h"
#include "sources/SourceKind.h"
#include "sources/VideoDiscovery.h"
#include "tools/MiravelError.h"

#include <QFileInfo>

#include <map>

std::optional<QString> projectInputFolder(const MiravelProject &project) {
  if (project.inputFolderPath) {
    return project.inputFolderPath;
  }
  std::map<QString, int> counts;
  std::optional<QString> most;
  for (const MiravelProjectClip &clip : project.clips) {
    const QString folder = QFileInfo(standardizedPath(clip.sourcePath)).absolutePath();
    const int count = ++counts[folder];
    // Only a strictly higher count takes over, so the folder that reaches the top count first
    // wins: clips in A, B, B, A give B.
    if (!most || count > counts[*most]) {
      most = folder;
    }
  }
  return most;
}

bool takesPhotosIn(const RenderSettings &settings) {
  return sourceKinds(settings) == SourceKinds::videosAndPhotos;
}

std::optional<int> newSourceCountInFolder(const MiravelProject &project, const QString &inputFolder,
                                          const RenderSettings &settings) {
  try {
    return newVideoCount(project, listSourceVideos(inputFolder, SortMode::filenameAscending,
                                                   project.outputFilePath, sourceKinds(settings)));
  } catch (const MiravelError &) {
    // No value keeps a failed listing apart from a count of 0.
    return std::nullopt;
  }
}
