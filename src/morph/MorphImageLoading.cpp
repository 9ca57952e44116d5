#include "morph/MorphImageLoading.h"

#include "morph/HeifImageDecoding.h"
#include "tools/VideoProcessingError.h"

#include <QFileInfo>
#include <QImageReader>

namespace PhotoMorphRenderer {

namespace {

bool isHeifFile(const QString &path) {
  const QString extension = QFileInfo(path).suffix().toLower();
  return extension == QLatin1String("heic") || extension == QLatin1String("heif");
}

QImage readWithQt(const QString &path) {
  // Qt refuses images above 128 MB of pixels by default, which rejects the 48-megapixel photos of
  // current phones; allow what one decoded 1080p morph needs many times over.
  constexpr int allocationLimitMegabytes = 1024;
  QImageReader::setAllocationLimit(allocationLimitMegabytes);
  QImageReader reader(path);
  // Phones store upright photos sideways with an orientation tag; a face lying on its side is not
  // found.
  reader.setAutoTransform(true);
  return reader.read();
}

} // namespace

QImage loadImage(const QString &path) {
  const QImage image = isHeifFile(path) ? decodeHeifImage(path) : readWithQt(path);
  if (image.isNull()) {
    throw VideoProcessingError::invalidSettings(
        QStringLiteral("Bild konnte nicht geladen werden: ") + QFileInfo(path).fileName());
  }
  return image;
}

} // namespace PhotoMorphRenderer
