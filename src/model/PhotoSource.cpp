/*
 * Decides by the text after the last dot of a path, without opening the file: "IMG.JPG" counts as
 * a photo, "a.jpg.mp4" does not.
 */
#include "model/PhotoSource.h"

#include <QFileInfo>
#include <QStringList>

bool hasPhotoExtension(const QString &path) {
  static const QStringList extensions{
      QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("heic"),
      QStringLiteral("heif"), QStringLiteral("tif"),  QStringLiteral("tiff")};
  return extensions.contains(QFileInfo(path).suffix().toLower());
}

bool isPhotoClip(const MiravelProjectClip &clip) {
  return hasPhotoExtension(clip.sourcePath);
}
