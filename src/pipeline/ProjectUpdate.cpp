#include "pipeline/ProjectUpdate.h"

#include "model/PhotoSource.h"
#include "model/ReviewEdits.h"
#include "pipeline/ProjectFile.h"
#include "pipeline/ProjectOperations.h"
#include "pipeline/SegmentWindow.h"
#include "pipeline/VideoRenderPlan.h"
#include "sources/CaptureDate.h"
#include "sources/DuplicateVariants.h"
#include "sources/VideoDiscovery.h"
#include "tools/FileNames.h"
#include "tools/MiravelError.h"
#include "tools/VideoProcessingError.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>

namespace {

// Holds the chosen takes and all variants, so a take that was not chosen is not mistaken for a new
// video.
QSet<QString> projectSourcePaths(const MiravelProject &project) {
  QSet<QString> paths;
  for (const MiravelProjectClip &clip : project.clips) {
    paths.insert(standardizedPath(clip.sourcePath));
    for (const MiravelClipVariant &variant :
         clip.variants.value_or(std::vector<MiravelClipVariant>{})) {
      paths.insert(standardizedPath(variant.sourcePath));
    }
  }
  return paths;
}

// The number in a clip file's name "clip_NNNN.mp4"; 0 for any other name.
std::int64_t clipFileNumber(const QString &path) {
  // Four digits are the minimum, not the limit, since a number above 9999 makes the name longer.
  // "clip_0012.mp4" gives 12.
  static const QRegularExpression clipName(QStringLiteral("^clip_(\\d{4,})\\.mp4$"));
  const QRegularExpressionMatch match = clipName.match(fileName(path));
  return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

// A number no clip of `project` has used for its file, so that a new clip never takes the cached
// file (or the cached join pieces) of another.
std::int64_t firstFreeClipNumber(const MiravelProject &project) {
  // Both numbers count because sorting renumbers index but leaves file names alone. With two clips
  // of index 1 and 2 whose files are clip_0007.mp4 and clip_0003.mp4, the next number is 8, not 3.
  std::int64_t highest = 0;
  for (const MiravelProjectClip &clip : project.clips) {
    highest = std::max({highest, clip.index, clipFileNumber(clip.normalizedClipPath)});
  }
  return highest + 1;
}

// The variant gets an id of its own, separate from the clip's. The segment window is not carried
// over, as it belongs to the clip.
MiravelClipVariant variantOfClip(const MiravelProjectClip &clip) {
  return {QUuid::createUuid(), clip.sourcePath, clip.displayName, clip.duration,
          clip.width,          clip.height,     clip.ageWeeks,    clip.captureDate};
}

QString newVideosText(int count) {
  return count == 1 ? QStringLiteral("1 neues Video") : QStringLiteral("%1 neue Videos").arg(count);
}

QString newTakesText(int count) {
  return count == 1 ? QStringLiteral("1 neue Mehrfach-Version")
                    : QStringLiteral("%1 neue Mehrfach-Versionen").arg(count);
}

class FolderMatch {
public:
  explicit FolderMatch(const FolderVideos &folder) : folder_(folder.folder) {
    for (std::size_t i = 0; i < folder.videos.size(); ++i) {
      positions_.insert(standardizedPath(folder.videos[i].path), qsizetype(i));
    }
  }

  bool vanished(const QString &sourcePath) const {
    const QString path = standardizedPath(sourcePath);
    if (positions_.contains(path)) {
      return false;
    }
    // Only files directly in the folder match the first test. With /a listed, an unlisted /a/x.mp4
    // has vanished even if it exists, while /a/sub/x.mp4 and /b/x.mp4 have vanished only once they
    // are gone from disk.
    return QFileInfo(path).absolutePath() == folder_ || !QFileInfo::exists(path);
  }

  // The place of `sourcePath` in the listing; sources outside it after all listed ones.
  qsizetype position(const QString &sourcePath) const {
    return positions_.value(standardizedPath(sourcePath), positions_.size());
  }

private:
  QString folder_;
  QHash<QString, qsizetype> positions_;
};

struct Removal {
  QStringList logLines;
  QStringList removedClipFiles;
  int removedSources = 0;
};

// Drops the vanished takes and clips from `clips`; a clip whose chosen take vanished switches to
// its first remaining take, its window placed by `segmentWindow` as switching takes places it.
Removal removeVanishedSources(std::vector<MiravelProjectClip> &clips, const FolderMatch &match,
                              const QString &cacheFolder, const SegmentRule &segmentWindow) {
  Removal removal;
  std::vector<MiravelProjectClip> kept;
  for (MiravelProjectClip clip : clips) {
    const bool chosenVanished = match.vanished(clip.sourcePath);
    std::vector<MiravelClipVariant> remaining;
    for (const MiravelClipVariant &variant :
         clip.variants.value_or(std::vector<MiravelClipVariant>{})) {
      if (!match.vanished(variant.sourcePath)) {
        remaining.push_back(variant);
      } else if (standardizedPath(variant.sourcePath) != standardizedPath(clip.sourcePath)) {
        removal.logLines.append(QStringLiteral("Mehrfach-Version entfernt: %1 (Clip %2)")
                                    .arg(variant.displayName, QString::number(clip.index)));
        ++removal.removedSources;
      }
    }
    if (chosenVanished) {
      ++removal.removedSources;
      if (remaining.empty()) {
        removal.logLines.append(QStringLiteral("Entfernt: %1 (Clip %2, Quelle fehlt)")
                                    .arg(clip.displayName, QString::number(clip.index)));
        removal.removedClipFiles.append(rebasedClipPath(clip, cacheFolder));
        continue;
      }
      removal.logLines.append(QStringLiteral("Gewählte Version fehlt: Clip %1 %2 -> %3")
                                  .arg(clip.index)
                                  .arg(clip.displayName, remaining.front().displayName));
      switchToVariant(clip, remaining.front(), segmentWindow);
    }
    if (clip.variants) {
      clip.variants = remaining.size() >= 2 ? std::optional(remaining) : std::nullopt;
    }
    kept.push_back(std::move(clip));
  }
  clips = std::move(kept);
  return removal;
}

// The clip with group key `key` among `clips`, by its chosen take or any variant.
// When a take of the project was recorded: its capture date, or else its file's modification date.
QDateTime recordedTakeDate(const QString &sourcePath, const std::optional<QDateTime> &captureDate) {
  return captureDate && captureDate->isValid() ? *captureDate : modificationDate(sourcePath);
}

// Whether `video` was recorded on the occasion of `clip`: a name that only counts lessons or
// months ("Schwimmkurs 5") matches a clip's group key but lies weeks away from its takes.
bool isTakeOfClip(const MiravelProjectClip &clip, const VideoFile &video) {
  std::vector<QDateTime> dates{video.captureDate.isValid() ? video.captureDate
                                                           : modificationDate(video.path)};
  if (clip.variants) {
    for (const MiravelClipVariant &variant : *clip.variants) {
      dates.push_back(recordedTakeDate(variant.sourcePath, variant.captureDate));
    }
  } else {
    dates.push_back(recordedTakeDate(clip.sourcePath, clip.captureDate));
  }
  return !takeDatesSpanMoreThanADay(dates);
}

// Returns the first match in clip order. The pointer leads into the vector, so it must not be used
// after clips has grown or been sorted. A source without a group key never matches.
MiravelProjectClip *clipOfGroup(std::vector<MiravelProjectClip> &clips, const QString &key) {
  for (MiravelProjectClip &clip : clips) {
    if (duplicateGroupKeyOfFile(clip.sourcePath) == key) {
      return &clip;
    }
    for (const MiravelClipVariant &variant :
         clip.variants.value_or(std::vector<MiravelClipVariant>{})) {
      if (duplicateGroupKeyOfFile(variant.sourcePath) == key) {
        return &clip;
      }
    }
  }
  return nullptr;
}

// The day a take of the project was recorded on, by a date of its own: a modification date may be
// the day of a copy and places it on no day.
std::optional<QDate> recordedOwnDay(const std::optional<QDateTime> &captureDate,
                                    const std::optional<bool> &fromModification) {
  if (!captureDate || !captureDate->isValid() || fromModification.value_or(false)) {
    return std::nullopt;
  }
  return captureDay(*captureDate);
}

bool clipHasTakeOfDay(const MiravelProjectClip &clip, const QDate &day) {
  if (!clip.variants) {
    return recordedOwnDay(clip.captureDate, clip.captureDateFromModification) == day;
  }
  return std::any_of(clip.variants->begin(), clip.variants->end(), [&](const auto &variant) {
    return recordedOwnDay(variant.captureDate, variant.captureDateFromModification) == day;
  });
}

// The clip of the day a new photo was taken on, as a fresh render groups a day's photos: a clip
// showing a video of that day before one showing a photo; none for a photo dated only by its
// file or on a day the project lacks.
MiravelProjectClip *clipOfPhotoDay(std::vector<MiravelProjectClip> &clips, const VideoFile &photo) {
  if (photo.captureDateFromModification() || !photo.captureDate.isValid()) {
    return nullptr;
  }
  const QDate day = captureDay(photo.captureDate);
  MiravelProjectClip *photoClip = nullptr;
  for (MiravelProjectClip &clip : clips) {
    if (!clipHasTakeOfDay(clip, day)) {
      continue;
    }
    if (!isPhotoClip(clip)) {
      return &clip;
    }
    photoClip = photoClip != nullptr ? photoClip : &clip;
  }
  return photoClip;
}

} // namespace

ProjectUpdate planUpdate(const MiravelProject &project, const FolderVideos &folder,
                         const ProjectUpdateRules &rules,
                         const NewClipSegmentStarts &segmentStarts) {
  const FolderMatch match(folder);
  ProjectUpdate update;
  update.project = project;
  update.project.inputFolderPath = folder.folder;
  std::vector<MiravelProjectClip> &clips = update.project.clips;
  std::int64_t nextClipNumber = firstFreeClipNumber(project);

  Removal removal =
      removeVanishedSources(clips, match, project.cacheDirectoryPath, rules.segmentWindow);
  update.logLines = removal.logLines;
  update.removedClipFiles = removal.removedClipFiles;
  update.removedSources = removal.removedSources;

  // New takes of a day the project has, by name or a photo by its day, join its clip; the other
  // new videos are grouped among themselves exactly as a fresh render groups them.
  const QSet<QString> known = projectSourcePaths(update.project);
  std::vector<std::pair<QUuid, QString>> addedTakes;
  std::vector<VideoFile> newVideos;
  for (const VideoFile &video : folder.videos) {
    if (known.contains(standardizedPath(video.path))) {
      continue;
    }
    const std::optional<QString> key = duplicateGroupKeyOfFile(video.path);
    MiravelProjectClip *owner = key ? clipOfGroup(clips, *key) : nullptr;
    if (owner != nullptr && !isTakeOfClip(*owner, video)) {
      update.logLines.append(QStringLiteral("Keine Mehrfach-Version: ") + fileName(video.path) +
                             QStringLiteral(" (mehr als 24 Stunden von Clip ") +
                             owner->displayName + QStringLiteral(" entfernt), eigener Clip"));
      owner = nullptr;
    }
    if (owner == nullptr && video.isPhoto()) {
      owner = clipOfPhotoDay(clips, video);
    }
    if (owner == nullptr) {
      newVideos.push_back(video);
      continue;
    }
    std::vector<MiravelClipVariant> variants =
        owner->variants.value_or(std::vector<MiravelClipVariant>{variantOfClip(*owner)});
    variants.push_back(clipVariant(video));
    std::stable_sort(variants.begin(), variants.end(), [&](const auto &a, const auto &b) {
      return match.position(a.sourcePath) < match.position(b.sourcePath);
    });
    owner->variants = variants;
    addedTakes.emplace_back(owner->id, fileName(video.path));
  }

  std::vector<QUuid> addedClips;
  const DuplicateSelection byName =
      selectedDuplicateVariants(newVideos, rules.duplicateClipSelection);
  const DuplicateSelection grouped =
      selectedPhotoDayTakes(byName.videos, rules.duplicateClipSelection);
  update.logLines += byName.logLines + grouped.logLines;
  for (const VideoFile &video : grouped.videos) {
    const double segmentLength = std::min(video.duration, rules.segmentWindow.segmentLength);
    MiravelProjectClip clip = projectClipOfSource(video);
    clip.segmentStart = segmentStarts.value(standardizedPath(video.path), 0.0);
    clip.segmentLength = segmentLength;
    clip.normalizedClipPath =
        QDir(project.cacheDirectoryPath)
            .filePath(QStringLiteral("clip_%1.mp4").arg(nextClipNumber++, 4, 10, QLatin1Char('0')));
    clip.needsRender = true;
    if (!video.variants.empty()) {
      clip.variants = video.variants;
    }
    addedClips.push_back(clip.id);
    update.newClipSources.push_back(video);
    clips.push_back(std::move(clip));
  }

  update.project = reorderedProject(update.project, rules.sortMode);
  // A removed clip leaves nothing to render, yet the film still holds it until it is joined again.
  if (clipOrder(update.project) != clipOrder(project)) {
    update.project.orderChanged = true;
  }
  const auto clipWithId = [&](const QUuid &id) {
    const auto found = std::find_if(update.project.clips.begin(), update.project.clips.end(),
                                    [&](const MiravelProjectClip &clip) { return clip.id == id; });
    return *found;
  };
  for (const QUuid &id : addedClips) {
    const MiravelProjectClip clip = clipWithId(id);
    const qsizetype takes = clip.variants ? qsizetype(clip.variants->size()) : 1;
    update.logLines.append(QStringLiteral("Neues Video: %1 -> Clip %2")
                               .arg(clip.displayName, QString::number(clip.index)) +
                           (takes > 1 ? QStringLiteral(" (%1 Aufnahmen)").arg(takes) : QString()));
  }
  for (const auto &[id, name] : addedTakes) {
    const MiravelProjectClip clip = clipWithId(id);
    update.logLines.append(
        QStringLiteral("Neue Mehrfach-Version: %1 -> Clip %2 (gewählt bleibt %3)")
            .arg(name, QString::number(clip.index), clip.displayName));
  }
  update.addedVideos = int(addedClips.size());
  update.addedTakes = int(addedTakes.size());
  update.logLines.append(
      QStringLiteral("Projekt aktualisiert: %1, %2, %3 entfernt.")
          .arg(newVideosText(update.addedVideos), newTakesText(update.addedTakes))
          .arg(update.removedSources));
  return update;
}

int newVideoCount(const MiravelProject &project, const SourceVideoListing &listing) {
  const QSet<QString> known = projectSourcePaths(project);
  // Listed paths are looked up as they stand, so they must already have the standardized form of
  // the known ones.
  return int(std::count_if(listing.paths.begin(), listing.paths.end(),
                           [&](const QString &path) { return !known.contains(path); }));
}

void carryOutProjectUpdate(JobContext &context, const MiravelProject &project,
                           const ProjectUpdate &update) {
  // Writing the file is the update's last step: a cancel before it leaves the file as it was,
  // and an update that cannot be written deletes no cached clip the old file still lists.
  context.checkCancellation();
  writeProjectFile(update.project);
  for (const QString &line : update.logLines) {
    context.appendLog(line);
  }
  context.appendLog(QStringLiteral("Projektdatei: ") + projectFilePath(project.outputFilePath));
  // The clip files lie in the project's cache folder under their own names (the update made the
  // paths so). Only the cache of the project's own output is ever deleted from: the project file
  // may name any folder, another film's cache too; a folder this program did not make is left
  // alone.
  const QString ownCache = renderCacheFolderPath(project.outputFilePath);
  if (QDir::cleanPath(project.cacheDirectoryPath) == ownCache && isMiravelWorkingFolder(ownCache)) {
    for (const QString &file : update.removedClipFiles) {
      context.removeTemporaryFile(file);
    }
  }
}

MiravelProject updateProjectFromFolder(JobContext &context, const RenderSettings &settings,
                                       const MiravelProject &project, const QString &ffprobe,
                                       const QString &inputFolder) {
  const QString folder = standardizedPath(inputFolder);
  context.appendLog(QStringLiteral("Neue Videos suchen in: ") + folder);
  const SourceVideoListing listing =
      listSourceVideos(folder, settings.sortMode, project.outputFilePath, sourceKinds(settings));
  logLeftOutEntries(context, listing);

  // What the project already measured is not measured again: only new videos cost a probe.
  QHash<QString, VideoFile> measured;
  for (const MiravelProjectClip &clip : project.clips) {
    measured.insert(
        standardizedPath(clip.sourcePath),
        {clip.id, clip.sourcePath, clip.duration, clip.width, clip.height, {}, std::nullopt});
    for (const MiravelClipVariant &variant :
         clip.variants.value_or(std::vector<MiravelClipVariant>{})) {
      measured.insert(standardizedPath(variant.sourcePath), {variant.id,
                                                             variant.sourcePath,
                                                             variant.duration,
                                                             variant.width,
                                                             variant.height,
                                                             {},
                                                             std::nullopt});
    }
  }
  FolderVideos videos{folder, {}};
  int newCount = 0;
  // A new file that cannot be used is left out as a fresh render leaves it out; the others still
  // join the film.
  std::vector<SkippedSource> skipped;
  for (const QString &path : listing.paths) {
    context.checkCancellation();
    if (const auto found = measured.constFind(path); found != measured.constEnd()) {
      videos.videos.push_back(*found);
      continue;
    }
    try {
      videos.videos.push_back(measureSource(context, ffprobe, path));
      ++newCount;
    } catch (const VideoProcessingError &error) {
      const std::optional<QString> reason = sourceSkipReason(error);
      if (!reason) {
        throw;
      }
      skipSource(context, skipped, {path, *reason});
    }
  }
  if (!skipped.empty()) {
    context.setWarningText(skippedSourcesWarning(skipped.size()));
  }

  const ProjectUpdateRules rules{settings.sortMode, settings.duplicateClipSelection,
                                 segmentRule(settings)};
  // Which new clips there are is known only once the folder is matched with the project; their
  // windows are chosen then, in the order of the new clips, and the update is planned with them.
  NewClipSegmentStarts segmentStarts;
  int chosen = 0;
  for (const VideoFile &video : planUpdate(project, videos, rules, {}).newClipSources) {
    context.checkCancellation();
    ++chosen;
    // A still has no segment to choose.
    if (!video.isPhoto()) {
      const double segmentLength = std::min(video.duration, rules.segmentWindow.segmentLength);
      segmentStarts.insert(
          standardizedPath(video.path),
          initialSegmentStart(context, video, segmentLength, settings, chosen, newCount));
    }
  }
  const ProjectUpdate update = planUpdate(project, videos, rules, segmentStarts);
  carryOutProjectUpdate(context, project, update);
  return update.project;
}
