/*
 * Turns the null image that readUprightImage hands back into an error with the file's name, so
 * that callers receive a non-null image or an exception.
 */
#include "morph/MorphImageLoading.h"

#include "platform/UprightImage.h"
#include "tools/VideoProcessingError.h"

#include <QFileInfo>

namespace PhotoMorphRenderer {

QImage loadImage(const QString &path) {
  const QImage image = readUprightImage(path);
  if (image.isNull()) {
    throw VideoProcessingError::invalidSettings(
        QStringLiteral("Bild konnte nicht geladen werden: ") + QFileInfo(path).fileName());
  }
  return image;
}

} // namespace PhotoMorphRenderer
