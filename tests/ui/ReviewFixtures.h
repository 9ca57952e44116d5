/*
 * Builds clip variants, project clips and whole projects in memory, and turns a clip list back
 * into its display names in order for easy comparison. Records made by variant and clip get a
 * random id, so equal arguments still give different ids.
 */
#pragma once

#include "model/MiravelProject.h"

#include <QUuid>

#include <optional>
#include <vector>

// Small project records for the review's tests; no files behind them.
namespace ReviewFixtures {

inline MiravelClipVariant variant(const QString &path, double duration = 12.4) {
  MiravelClipVariant result;
  result.id = QUuid::createUuid();
  result.sourcePath = path;
  result.displayName = path.section(QLatin1Char('/'), -1);
  result.duration = duration;
  result.width = 1920;
  result.height = 1080;
  return result;
}

// The defaults place the segment from 20 to 40 seconds of a 60-second clip. Nothing checks that
// other values fit the duration.
inline MiravelProjectClip clip(const QString &name, std::int64_t index, double duration = 60,
                               double segmentStart = 20, double segmentLength = 20,
                               std::optional<std::int64_t> ageWeeks = std::nullopt) {
  MiravelProjectClip result;
  result.id = QUuid::createUuid();
  result.index = index;
  result.sourcePath = QStringLiteral("/Videos/Kind/") + name;
  result.displayName = name;
  result.duration = duration;
  result.width = 1920;
  result.height = 1080;
  result.ageWeeks = ageWeeks;
  result.segmentStart = segmentStart;
  result.segmentLength = segmentLength;
  // Pads the index to four digits: 1 gives clip_0001.mp4.
  result.normalizedClipPath =
      QStringLiteral("/Videos/out.miravel-cache/clip_%1.mp4").arg(index, 4, 10, QLatin1Char('0'));
  result.needsRender = false;
  return result;
}

inline MiravelProject project(std::vector<MiravelProjectClip> clips) {
  MiravelProject result;
  result.outputFilePath = QStringLiteral("/Videos/out.mp4");
  // clip writes this same folder into normalizedClipPath, so change both together.
  result.cacheDirectoryPath = QStringLiteral("/Videos/out.miravel-cache");
  result.targetWidth = 1920;
  result.targetHeight = 1080;
  result.clips = std::move(clips);
  return result;
}

inline QStringList names(const std::vector<MiravelProjectClip> &clips) {
  QStringList result;
  for (const MiravelProjectClip &c : clips) {
    result.append(c.displayName);
  }
  return result;
}

} // namespace ReviewFixtures
