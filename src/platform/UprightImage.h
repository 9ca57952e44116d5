#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// Whether `path` names a HEIC/HEIF file, which libheif reads rather than Qt.
bool isHeifFile(const QString &path);

// The first image of a jpg, jpeg, png, tif, tiff, heic or heif file, upright: Exif orientation
// tags and HEIF rotation and mirroring are applied. A null image when it cannot be decoded.
QImage readUprightImage(const QString &path);

// The size readUprightImage gives the file's image (a quarter turn applied), read without
// decoding the pixels; none when the file cannot be read.
std::optional<QSize> uprightImageSize(const QString &path);
