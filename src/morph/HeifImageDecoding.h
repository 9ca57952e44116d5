#pragma once

#include <QImage>
#include <QString>

// The primary image of a HEIC/HEIF file as 8-bit RGBA, with the file's rotation and mirroring
// applied. A null image when the file cannot be read or decoded.
QImage decodeHeifImage(const QString &path);
