/*
 * Works out when a photo or video was taken and which piece of evidence said so. Two entry points
 * gather evidence for a path, from its name and file time plus either probe tags or Exif tags, and
 * hand it to one function that tries the sources in order. Each text parser answers with nothing
 * when it cannot read its input, and that is what passes control on to the next source.
 */
#include "sources/CaptureDate.h"

#include "platform/ExifCaptureTags.h"
#include "sources/VideoDiscovery.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>

namespace {

// Years before this are counters or serial numbers that happen to look like a date.
constexpr int earliestYearInName = 1900;

// An empty group gives 0, so dateTimeInFileName tests group 4 itself before it trusts a time of
// 00.
int number(const QRegularExpressionMatch &match, int group) {
  return match.captured(group).toInt();
}

} // namespace

std::optional<QDateTime> parseExifDateTime(const QString &dateTime,
                                           const std::optional<QString> &offset) {
  // The result is in local time. A blank "0000:00:00 00:00:00" has no valid month and ends here as
  // none.
  const QDateTime clock =
      QDateTime::fromString(dateTime.trimmed(), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
  if (!clock.isValid()) {
    return std::nullopt;
  }
  static const QRegularExpression offsetPattern(
      QRegularExpression::anchoredPattern(QStringLiteral("([+-])(\\d{2}):(\\d{2})")));
  // The default match has no match, so a missing offset and an unreadable one take the same path
  // below.
  const QRegularExpressionMatch match =
      offset ? offsetPattern.match(offset->trimmed()) : QRegularExpressionMatch();
  if (!match.hasMatch()) {
    return clock;
  }
  const int sign = match.captured(1) == QLatin1String("-") ? -1 : 1;
  // The sign covers hours and minutes together: "-05:30" gives -(5 * 3600 + 30 * 60) = -19800
  // seconds.
  const int offsetSeconds = sign * (number(match, 2) * 3600 + number(match, 3) * 60);
  return QDateTime(clock.date(), clock.time(), Qt::OffsetFromUTC, offsetSeconds);
}

std::optional<QDateTime> parseTagDateTime(const QString &text) {
  // Qt reads "+01:00" but not the "+0100" QuickTime writes; the colon is put in first.
  static const QRegularExpression compactOffset(QStringLiteral("([+-]\\d{2})(\\d{2})$"));
  QString normalized = text.trimmed();
  normalized.replace(compactOffset, QStringLiteral("\\1:\\2"));
  const QDateTime parsed = QDateTime::fromString(normalized, Qt::ISODateWithMs);
  if (!parsed.isValid()) {
    return std::nullopt;
  }
  // Without a zone the tag is UTC, as the container formats define their creation time.
  if (parsed.timeSpec() == Qt::LocalTime) {
    // Relabels the same clock reading: 18:04:55 stays 18:04:55, whereas a conversion would shift
    // it by the local offset.
    return QDateTime(parsed.date(), parsed.time(), Qt::UTC);
  }
  return parsed;
}

std::optional<QDateTime> dateTimeInFileName(const QString &fileName) {
  // A date of eight digits (optionally "YYYY-MM-DD"), then either a time of six digits after one
  // separator ("_180455", " 18.04.55"; digits after it, such as milliseconds, are allowed) or no
  // further digit at all.
  static const QRegularExpression pattern(
      QStringLiteral("(?<!\\d)(\\d{4})-?(\\d{2})-?(\\d{2})"
                     "(?:[ _T-](\\d{2})[.:-]?(\\d{2})[.:-]?(\\d{2})|(?!\\d))"));
  // Later matches are tried when an earlier one is no date: in "99999999 IMG_20190312" the first
  // fails on month 99 and the second counts.
  QRegularExpressionMatchIterator matches = pattern.globalMatch(fileName);
  while (matches.hasNext()) {
    const QRegularExpressionMatch match = matches.next();
    const QDate date(number(match, 1), number(match, 2), number(match, 3));
    if (!date.isValid() || date.year() < earliestYearInName) {
      continue;
    }
    // Group 4 is empty for a name with only a day, so "VID-20190312-WA0007" becomes midnight.
    const QTime time = match.captured(4).isEmpty()
                           ? QTime(0, 0)
                           : QTime(number(match, 4), number(match, 5), number(match, 6));
    // An impossible time such as "_256199" discards its date too, instead of falling back to
    // midnight.
    if (!time.isValid()) {
      continue;
    }
    return QDateTime(date, time);
  }
  return std::nullopt;
}

CaptureDate captureDate(const CaptureDateEvidence &evidence) {
  if (evidence.exifDateTimeOriginal) {
    if (const std::optional<QDateTime> moment =
            parseExifDateTime(*evidence.exifDateTimeOriginal, evidence.exifOffsetTimeOriginal)) {
      return {*moment, CaptureDateSource::exifDateTimeOriginal};
    }
  }
  if (evidence.quickTimeCreationDate) {
    if (const std::optional<QDateTime> moment = parseTagDateTime(*evidence.quickTimeCreationDate)) {
      return {*moment, CaptureDateSource::quickTimeCreationDate};
    }
  }
  if (evidence.creationTimeTag) {
    if (const std::optional<QDateTime> moment = parseTagDateTime(*evidence.creationTimeTag)) {
      return {*moment, CaptureDateSource::creationTimeTag};
    }
  }
  if (const std::optional<QDateTime> moment = dateTimeInFileName(evidence.fileName)) {
    return {*moment, CaptureDateSource::fileName};
  }
  // The source reads modificationDate even when there was none, so only the moment tells the two
  // cases apart.
  return {evidence.modified.isValid() ? evidence.modified : distantPast(),
          CaptureDateSource::modificationDate};
}

namespace {

// The evidence every file gives: its name and modification date.
CaptureDateEvidence fileEvidence(const QString &path) {
  CaptureDateEvidence evidence;
  evidence.fileName = QFileInfo(path).fileName();
  const QDateTime modified = modificationDate(path);
  // distantPast() stands for no date; leaving the field invalid keeps the rule of
  // CaptureDateEvidence.
  if (modified != distantPast()) {
    evidence.modified = modified;
  }
  return evidence;
}

} // namespace

CaptureDate captureDateOfFile(const QString &path, const std::optional<MediaFacts> &facts) {
  CaptureDateEvidence evidence = fileEvidence(path);
  if (facts) {
    evidence.quickTimeCreationDate = facts->quickTimeCreationDate;
    evidence.creationTimeTag = facts->creationTimeTag;
  }
  return captureDate(evidence);
}

CaptureDate captureDateOfPhoto(const QString &path) {
  CaptureDateEvidence evidence = fileEvidence(path);
  const ExifCaptureTags tags = exifCaptureTagsOfFile(path);
  evidence.exifDateTimeOriginal = tags.dateTimeOriginal;
  evidence.exifOffsetTimeOriginal = tags.offsetTimeOriginal;
  return captureDate(evidence);
}

QDate captureDay(const QDateTime &moment) {
  // 23:30 on 12 March at -05:00 stays 12 March, though it is already the 13th in UTC.
  if (moment.timeSpec() == Qt::OffsetFromUTC) {
    return moment.date();
  }
  return moment.toLocalTime().date();
}
