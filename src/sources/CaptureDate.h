#pragma once

#include "sources/MediaFacts.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// Where a source's capture date was read.
enum class CaptureDateSource {
  quickTimeCreationDate,
  creationTimeTag,
  fileName,
  modificationDate,
  exifDateTimeOriginal
};

struct CaptureDate {
  // A moment with its time zone: the QuickTime key's or the Exif offset, UTC for the creation
  // time tag, local time for an Exif date without offset, a name or a modification date.
  // distantPast() when nothing could be read.
  QDateTime moment;
  CaptureDateSource source = CaptureDateSource::modificationDate;
  friend bool operator==(const CaptureDate &, const CaptureDate &) = default;
};

// Everything a capture date can be read from.
struct CaptureDateEvidence {
  std::optional<QString> quickTimeCreationDate;
  std::optional<QString> creationTimeTag;
  // The file's name, with or without extension.
  QString fileName;
  // Invalid when the file system gave none.
  QDateTime modified;
  // A photo's Exif DateTimeOriginal ("2019:03:12 18:04:55") and OffsetTimeOriginal ("+01:00").
  std::optional<QString> exifDateTimeOriginal;
  std::optional<QString> exifOffsetTimeOriginal;
};

// The first source that gives a date, in this order: a photo's Exif capture time (with its offset
// where the camera wrote one), QuickTime's creation date (the phone's own clock with its zone),
// the container's creation time, a date in the name, the modification date. An unreadable tag is
// passed over, never taken as a date.
CaptureDate captureDate(const CaptureDateEvidence &evidence);

// captureDate of the file at `path`, with the tags of its probe when there is one.
CaptureDate captureDateOfFile(const QString &path, const std::optional<MediaFacts> &facts);

// captureDate of the photo at `path`, with the Exif capture time of a JPEG or HEIC/HEIF file.
CaptureDate captureDateOfPhoto(const QString &path);

// Exif's "YYYY:MM:DD HH:MM:SS" with an offset such as "+01:00" or "-05:30" (a moment with that
// offset) or without one (local time); none for a date the camera left blank ("0000:00:00
// 00:00:00") or any other text. An unreadable offset counts as none.
std::optional<QDateTime> parseExifDateTime(const QString &dateTime,
                                           const std::optional<QString> &offset);

// An ISO 8601 date and time as ffprobe passes the tags on ("2019-03-12T18:04:55.000000Z",
// "2019-03-12T19:04:55+0100"); none for any other text.
std::optional<QDateTime> parseTagDateTime(const QString &text);

// The date and time phones and messengers write into names: "IMG_20190312_180455",
// "VID-20190312-WA0007" (a day only), "PXL_20190312_180455123", "2019-03-12 18.04.55",
// "20190312_180455". Local time; none when the name carries no valid date.
std::optional<QDateTime> dateTimeInFileName(const QString &fileName);

// The calendar day of `moment` where it was taken: a moment with its own offset keeps it, any
// other is seen in the local time zone.
QDate captureDay(const QDateTime &moment);
