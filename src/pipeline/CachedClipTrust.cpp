/*
 * Decides from recorded facts alone whether a cached clip can be reused. The checks run from
 * record to source to segment to clip file, and the first mismatch supplies the reason.
 */
#include "pipeline/CachedClipTrust.h"

#include <QFileInfo>

#include <cmath>

namespace {

// A thousandth of a second covers the stored number's rounding, not a moved window.
bool sameSeconds(double a, double b) {
  // 12.0004 and 12.0 count as equal, 12.01 and 12.0 do not.
  return std::abs(a - b) < 0.001;
}

} // namespace

CachedClipVerdict cachedClipVerdict(const MiravelProjectClip &clip,
                                    const std::optional<FileIdentity> &sourceNow,
                                    const std::optional<FileIdentity> &clipFileNow) {
  if (!clip.madeFrom) {
    return {CachedClipVerdict::Kind::unrecorded, {}};
  }
  const MadeClipRecord &record = *clip.madeFrom;
  if (sourceNow && *sourceNow != record.source) {
    return {CachedClipVerdict::Kind::differs,
            QStringLiteral("die Quelle %1 hat sich geändert, seit der Clip erstellt wurde")
                .arg(QFileInfo(clip.sourcePath).fileName())};
  }
  if (!sameSeconds(record.segmentStart, clip.segmentStart) ||
      !sameSeconds(record.segmentLength, clip.segmentLength)) {
    return {CachedClipVerdict::Kind::differs,
            QStringLiteral("der Clip wurde aus einem anderen Segment erstellt")};
  }
  // An empty clipFileNow is unequal to a recorded identity, so a clip file that cannot be read
  // counts as changed, unlike an unreadable source.
  if (clipFileNow != record.clipFile) {
    return {CachedClipVerdict::Kind::differs,
            QStringLiteral("die Clip-Datei wurde verändert, seit sie erstellt wurde")};
  }
  return {CachedClipVerdict::Kind::matches, {}};
}
