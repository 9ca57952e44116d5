#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// The primary image of a HEIC/HEIF file as 8-bit RGBA, with the file's rotation and mirroring
// applied. A null image when the file cannot be read or decoded.
QImage decodeHeifImage(const QString &path);

// The size of the primary image of a HEIC/HEIF file as decodeHeifImage returns it (rotation
// applied), read without decoding; none when the file cannot be read.
std::optional<QSize> heifImageSize(const QString &path);

// The Exif block of the primary image of a HEIC/HEIF file as a JPEG's APP1 segment carries it
// ("Exif\0\0" and the TIFF data); empty when the file has none or cannot be read.
QByteArray heifExifBlock(const QString &path);
