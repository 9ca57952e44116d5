#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// Photos with Exif blocks written by libexif, as cameras and phones store them.
namespace PhotoSamples {

struct ExifSample {
  // "YYYY:MM:DD HH:MM:SS".
  std::optional<QString> dateTimeOriginal;
  // "+01:00".
  std::optional<QString> offsetTimeOriginal;
  // Exif orientation 1 to 8 (6: turn 90 degrees clockwise to display).
  std::optional<int> orientation;
};

// The Exif block as a JPEG's APP1 segment carries it ("Exif\0\0" and the TIFF data).
QByteArray exifBlock(const ExifSample &sample);

// `image` as a JPEG at `path` with `sample` in its Exif block. Returns `path`.
QString jpegWithExif(const QImage &image, const QString &path, const ExifSample &sample);

// `image` as a HEIC at `path` with `sample` in its Exif item and its orientation as HEIF's
// transform; none when this libheif has no HEVC encoder.
std::optional<QString> heicWithExif(const QImage &image, const QString &path,
                                    const ExifSample &sample);
// `image` as a HEIC at `path` with `orientation` (Exif's 1 to 8) as HEIF's transform and no Exif
// item, as phones store photos taken upright (6); none when this libheif has no HEVC encoder.
std::optional<QString> heicWithTransform(const QImage &image, const QString &path, int orientation);

// `image` turned a quarter to the left: what a phone stores for an upright photo it tags with
// orientation 6.
QImage storedSideways(const QImage &upright);

} // namespace PhotoSamples
