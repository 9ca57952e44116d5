#pragma once

#include <QImage>
#include <QString>

namespace PhotoMorphRenderer {

// The first image of a jpg, jpeg, png, tif, tiff, heic or heif file, upright: Exif orientation
// tags and HEIF rotation and mirroring are applied. Fails with VideoProcessingError (invalid
// settings) naming the file when it cannot be opened or decoded.
QImage loadImage(const QString &path);

} // namespace PhotoMorphRenderer
