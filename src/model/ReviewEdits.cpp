/*
 * Reads facts from a review project and edits its clips in memory, without rendering or saving.
 * Both edits finish by setting `needsRender` and leave the clip file's path and its burnt-in
 * number alone, so these still describe the old file. Each new segment start is limited to lie
 * between 0 and the last start that fits.
 */
#include "model/ReviewEdits.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

std::optional<std::int64_t> numberShownInClipFile(const MiravelProjectClip &clip) {
  if (clip.burntInClipNumber) {
    return clip.burntInClipNumber;
  }
  // At least four digits are required: "clip_12345.mp4" gives 12345, "clip_12.mp4" gives none.
  static const QRegularExpression clipName(QStringLiteral("^clip_(\\d{4,})\\.mp4$"));
  const QRegularExpressionMatch match =
      clipName.match(QFileInfo(clip.normalizedClipPath).fileName());
  if (!match.hasMatch()) {
    return std::nullopt;
  }
  bool isNumber = false;
  // A run of digits too long for 64 bits clears `isNumber` and counts as no number.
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
  // Comparisons with NaN are false, so without this test the line below would return 0.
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
  // The test above needs the old duration and window, so it has to run before these assignments.
  clip.sourcePath = variant.sourcePath;
  clip.displayName = variant.displayName;
  clip.duration = variant.duration;
  clip.width = variant.width;
  clip.height = variant.height;
  clip.ageWeeks = variant.ageWeeks;
  clip.captureDate = variant.captureDate;
  clip.segmentLength = std::min(variant.duration, rule.segmentLength);
  // With a middle rule of 4 s and no offset, start 3 in a 10 s take follows the rule and becomes 8
  // in a 20 s take. A start of 5 stays 5 there, but becomes 2 in a 6 s take.
  clip.segmentStart =
      startLeftToRule ? fallbackSegmentStart(clip.duration, clip.segmentLength, rule)
                      : clampedSegmentStart(clip.segmentStart, clip.duration, clip.segmentLength);
  clip.needsRender = true;
}
