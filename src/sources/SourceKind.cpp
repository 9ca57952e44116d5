#include "sources/SourceKind.h"

#include <QFileInfo>
#include <QStringList>

bool hasPhotoExtension(const QString &path) {
  static const QStringList extensions{
      QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("heic"),
      QStringLiteral("heif"), QStringLiteral("tif"),  QStringLiteral("tiff")};
  return extensions.contains(QFileInfo(path).suffix().toLower());
}

SourceKinds sourceKinds(const RenderSettings &settings) {
  return settings.includePhotos ? SourceKinds::videosAndPhotos : SourceKinds::videos;
}
