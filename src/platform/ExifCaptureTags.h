#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The capture time a camera wrote into a photo's Exif block, as written.
struct ExifCaptureTags {
  // DateTimeOriginal, "YYYY:MM:DD HH:MM:SS" in the camera's clock.
  std::optional<QString> dateTimeOriginal;
  // OffsetTimeOriginal, that clock's offset from UTC ("+01:00"); older cameras write none.
  std::optional<QString> offsetTimeOriginal;
  friend bool operator==(const ExifCaptureTags &, const ExifCaptureTags &) = default;
};

// The capture tags of an Exif block as a JPEG's APP1 segment carries it ("Exif\0\0" and the TIFF
// data); empty tags for a block libexif cannot read.
ExifCaptureTags exifCaptureTags(const QByteArray &exifBlock);

// The capture tags of the photo at `path`: a JPEG's own Exif block, a HEIC/HEIF file's Exif item.
// Empty tags for other files and for photos without them.
ExifCaptureTags exifCaptureTagsOfFile(const QString &path);
