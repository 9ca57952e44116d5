#include "pipeline/ProjectOperations.h"

#include "job/WorkingFolders.h"
#include "sources/VideoDiscovery.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

MiravelProject reorderedProject(const MiravelProject &project, SortMode sortMode) {
  MiravelProject reordered = project;
  reordered.clips = sortedProjectClips(project.clips, sortMode);
  std::int64_t index = 1;
  for (MiravelProjectClip &clip : reordered.clips) {
    clip.index = index++;
  }
  return reordered;
}

std::optional<std::int64_t> numberShownInClipFile(const MiravelProjectClip &clip) {
  if (clip.burntInClipNumber) {
    return clip.burntInClipNumber;
  }
  static const QRegularExpression clipName(QStringLiteral("^clip_(\\d{4,})\\.mp4$"));
  const QRegularExpressionMatch match =
      clipName.match(QFileInfo(clip.normalizedClipPath).fileName());
  if (!match.hasMatch()) {
    return std::nullopt;
  }
  bool isNumber = false;
  const std::int64_t number = match.captured(1).toLongLong(&isNumber);
  return isNumber ? std::optional<std::int64_t>(number) : std::nullopt;
}

bool clipNumbersBurntIn(const MiravelProject &project) {
  return project.clipSettings &&
         project.clipSettings->value(QStringLiteral("burnInClipNumbers")).toBool(false);
}

std::vector<QUuid> clipOrder(const MiravelProject &project) {
  std::vector<QUuid> order;
  for (const MiravelProjectClip &clip : project.clips) {
    order.push_back(clip.id);
  }
  return order;
}

double clampedSegmentStart(double requestedStart, double durationSeconds, double segmentLength) {
  const double latestStart = std::max(0.0, durationSeconds - segmentLength);
  if (std::isnan(requestedStart)) {
    return latestStart;
  }
  return std::max(0.0, std::min(requestedStart, latestStart));
}

void moveSegmentStart(MiravelProjectClip &clip, double requestedStart) {
  clip.segmentStart = clampedSegmentStart(requestedStart, clip.duration, clip.segmentLength);
  clip.needsRender = true;
}

void switchToVariant(MiravelProjectClip &clip, const MiravelClipVariant &variant,
                     const SegmentRule &rule) {
  // The old window as the rule placed it; its own length stands for the setting of that render,
  // which may have changed since.
  const SegmentRule ruleOfOldWindow{clip.segmentLength, rule.takeMiddleSegment, rule.startOffset};
  // A thousandth of a second covers the stored number's rounding, not a move by hand.
  const bool startLeftToRule =
      std::abs(clip.segmentStart -
               fallbackSegmentStart(clip.duration, clip.segmentLength, ruleOfOldWindow)) < 0.001;
  clip.sourcePath = variant.sourcePath;
  clip.displayName = variant.displayName;
  clip.duration = variant.duration;
  clip.width = variant.width;
  clip.height = variant.height;
  clip.ageWeeks = variant.ageWeeks;
  clip.captureDate = variant.captureDate;
  clip.segmentLength = std::min(variant.duration, rule.segmentLength);
  clip.segmentStart =
      startLeftToRule ? fallbackSegmentStart(clip.duration, clip.segmentLength, rule)
                      : clampedSegmentStart(clip.segmentStart, clip.duration, clip.segmentLength);
  clip.needsRender = true;
}

bool reviewCacheBelongsTo(const MiravelProject &project, const QString &folder) {
  return reviewCacheIdentity(folder) == project.cacheIdentity;
}

bool isMiravelWorkingFolder(const QString &folder) {
  const QFileInfo info(folder);
  if (info.isSymLink() || !info.isDir()) {
    return false;
  }
  // Earlier versions kept intermediate clips in "Miravel-<UUID>" beside the output too.
  static const QRegularExpression temporaryName(
      QStringLiteral("^(Miravel-|%1)[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-"
                     "[0-9A-Fa-f]{12}$")
          .arg(QRegularExpression::escape(keptWorkingFolderPrefix())));
  const QString name = info.fileName();
  return (name.endsWith(QLatin1String(".miravel-cache")) &&
          name.size() > qsizetype(sizeof(".miravel-cache") - 1)) ||
         temporaryName.match(name).hasMatch();
}
