#pragma once

#include <QImage>
#include <QString>

// The primary image of a HEIC/HEIF file as 8-bit RGBA, without applying the file's rotation or
// mirroring (the same as the other image types, whose orientation tags are not applied either).
// A null image when the file cannot be read or decoded.
QImage decodeHeifImage(const QString &path);
