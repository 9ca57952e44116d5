#include "pipeline/PhotoClip.h"

#include "platform/UprightImage.h"
#include "tools/VideoProcessingError.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>

namespace {

// How far the still may exceed the target size: the face crop zooms into it.
constexpr std::int64_t stillScale = 2;

int evenDown(int length) {
  return std::max(2, length - length % 2);
}

} // namespace

PhotoStill writePhotoStill(const QString &photoPath, const QString &stillPath,
                           VideoDimensions target) {
  const QString stepName = QStringLiteral("Foto lesen ") + QFileInfo(photoPath).fileName();
  QImage picture = readUprightImage(photoPath);
  if (picture.isNull()) {
    throw VideoProcessingError::ffmpegFailed(
        stepName, QStringLiteral("Das Bild konnte nicht gelesen werden."));
  }
  const QSize bound(int(target.width * stillScale), int(target.height * stillScale));
  if (picture.width() > bound.width() || picture.height() > bound.height()) {
    picture = picture.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  const QSize even(evenDown(picture.width()), evenDown(picture.height()));
  if (even != picture.size()) {
    picture = picture.copy(0, 0, even.width(), even.height());
  }
  // Transparent parts of a PNG or HEIC are shown on black, as the padding around every clip.
  QImage opaque(picture.size(), QImage::Format_RGB888);
  opaque.fill(Qt::black);
  {
    QPainter painter(&opaque);
    painter.drawImage(0, 0, picture);
  }
  if (!QImageWriter(stillPath, "png").write(opaque)) {
    throw VideoProcessingError::ffmpegFailed(
        stepName, QStringLiteral("Das Standbild konnte nicht geschrieben werden: ") + stillPath);
  }
  return {stillPath, VideoDimensions{opaque.width(), opaque.height()}};
}

QStringList photoClipArguments(const PhotoClipInputs &inputs, const ClipSoundPart &sound,
                               const QStringList &encoder, const QString &output) {
  // The one picture lasts exactly one frame of the film: read at the image reader's own 25 fps,
  // the frame-rate filter drops a picture shorter than its frames and the clip has none.
  return QStringList{QStringLiteral("-y"),         QStringLiteral("-nostdin"),
                     QStringLiteral("-framerate"), QString::number(inputs.fps),
                     QStringLiteral("-i"),         inputs.still} +
         sound.inputs + QStringList{QStringLiteral("-vf"), inputs.filter} + encoder +
         QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart")} + sound.options +
         QStringList{output};
}
