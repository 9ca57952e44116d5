#pragma once

#include <QImage>
#include <QString>

namespace PhotoMorphRenderer {

// The first image of a jpg, jpeg, png, tif, tiff, heic or heif file, as stored: orientation tags
// are not applied. Fails with VideoProcessingError (invalid settings) naming the file when it
// cannot be opened or decoded.
QImage loadImage(const QString &path);

} // namespace PhotoMorphRenderer
