#include "platform/UprightImage.h"

#include "platform/HeifImageDecoding.h"

#include <QFileInfo>
#include <QImageReader>

namespace {

// Phones store upright photos sideways with an orientation tag; a face lying on its side is not
// found, and a still shown sideways is no still of the child.
void readUpright(QImageReader &reader) {
  // Qt refuses images above 128 MB of pixels by default, which rejects the 48-megapixel photos of
  // current phones; allow what one decoded 1080p picture needs many times over.
  constexpr int allocationLimitMegabytes = 1024;
  QImageReader::setAllocationLimit(allocationLimitMegabytes);
  reader.setAutoTransform(true);
}

} // namespace

bool isHeifFile(const QString &path) {
  const QString extension = QFileInfo(path).suffix().toLower();
  return extension == QLatin1String("heic") || extension == QLatin1String("heif");
}

QImage readUprightImage(const QString &path) {
  if (isHeifFile(path)) {
    return decodeHeifImage(path);
  }
  QImageReader reader(path);
  readUpright(reader);
  return reader.read();
}

std::optional<QSize> uprightImageSize(const QString &path) {
  if (isHeifFile(path)) {
    return heifImageSize(path);
  }
  QImageReader reader(path);
  readUpright(reader);
  const QSize stored = reader.size();
  if (!stored.isValid()) {
    return std::nullopt;
  }
  return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)
             ? stored.transposed()
             : stored;
}
