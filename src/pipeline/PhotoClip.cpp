#include "pipeline/PhotoClip.h"

#include "job/FFmpegStep.h"
#include "platform/FaceDetector.h"
#include "platform/UprightImage.h"
#include "tools/VideoProcessingError.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// How far the still may exceed the target size: the face crop zooms into it.
constexpr std::int64_t stillScale = 2;

// The face lock measures a video's frames at this size; the still's face is measured alike.
const QSize analysedSize(960, 960);

int evenDown(int length) {
  return std::max(2, length - length % 2);
}

// `first` and `second` mixed with `secondShare` 256ths of the second, the red and blue channels
// side by side in one word.
QRgb mixedPixel(QRgb first, QRgb second, int secondShare) {
  const quint32 firstShare = quint32(256 - secondShare);
  const quint32 share = quint32(secondShare);
  const quint32 redBlue =
      (((first & 0xff00ffU) * firstShare + (second & 0xff00ffU) * share) >> 8) & 0xff00ffU;
  const quint32 green =
      (((first & 0x00ff00U) * firstShare + (second & 0x00ff00U) * share) >> 8) & 0x00ff00U;
  return 0xff000000U | redBlue | green;
}

// Raised by the frames' feeder when the encoder takes no more frames; its own outcome tells why.
struct EncoderGone {};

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

std::optional<FaceTrackMeasurement> stillFaceTrack(const QImage &still) {
  const QImage analysed =
      still.width() > analysedSize.width() || still.height() > analysedSize.height()
          ? still.scaled(analysedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
          : still;
  TrackSample sample;
  for (const FaceObservation &face :
       FaceDetector::detectFaceLandmarks(analysed, FaceDetector::EyeRegions::always)) {
    if (const std::optional<FaceSighting> sighting =
            FaceTrackAnalyzer::sightingOf(face, analysed.size())) {
      sample.faces.push_back(*sighting);
    }
  }
  if (sample.faces.empty()) {
    return std::nullopt;
  }
  return FaceTrackMeasurement{analysed.size(), {sample}};
}

QImage warpedStill(const QImage &still, const QTransform &outputToStill, QSize outputSize) {
  const QImage source = still.convertToFormat(QImage::Format_RGB32);
  QImage output(outputSize, QImage::Format_RGB32);
  const int width = source.width();
  const int height = source.height();
  const auto *pixels = reinterpret_cast<const QRgb *>(source.constBits());
  const qsizetype pixelsPerLine = source.bytesPerLine() / qsizetype(sizeof(QRgb));
  // A source pixel outside the still is the black of the padding.
  const auto pixelAt = [&](int x, int y) -> QRgb {
    return x < 0 || y < 0 || x >= width || y >= height ? qRgb(0, 0, 0)
                                                       : pixels[y * pixelsPerLine + x];
  };
  // Positions in 256ths of a pixel, finer than any step the encoder keeps. They are made positive
  // before they are cut to whole numbers, so that the cut rounds down on both sides of the still.
  constexpr double subpixels = 256;
  constexpr std::int64_t positive = std::int64_t(1) << 40;
  const auto fixed = [&](double position) {
    return std::int64_t(position * subpixels + 0.5 + double(positive)) - positive;
  };
  for (int y = 0; y < outputSize.height(); ++y) {
    auto *row = reinterpret_cast<QRgb *>(output.scanLine(y));
    // Pixel centres lie at half pixels, in the output and in the still.
    const QPointF start = outputToStill.map(QPointF(0.5, y + 0.5)) - QPointF(0.5, 0.5);
    const QPointF step = outputToStill.map(QPointF(1.5, y + 0.5)) - QPointF(0.5, 0.5) - start;
    for (int x = 0; x < outputSize.width(); ++x) {
      const std::int64_t sourceX = fixed(start.x() + x * step.x());
      const std::int64_t sourceY = fixed(start.y() + x * step.y());
      const auto x0 = int(sourceX >> 8);
      const auto y0 = int(sourceY >> 8);
      if (x0 < -1 || y0 < -1 || x0 >= width || y0 >= height) {
        row[x] = qRgb(0, 0, 0);
        continue;
      }
      const int across = int(sourceX & 255);
      const int down = int(sourceY & 255);
      QRgb a, b, c, d;
      if (x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height) {
        const QRgb *upper = pixels + y0 * pixelsPerLine + x0;
        a = upper[0];
        b = upper[1];
        c = upper[pixelsPerLine];
        d = upper[pixelsPerLine + 1];
      } else {
        a = pixelAt(x0, y0);
        b = pixelAt(x0 + 1, y0);
        c = pixelAt(x0, y0 + 1);
        d = pixelAt(x0 + 1, y0 + 1);
      }
      row[x] = mixedPixel(mixedPixel(a, b, across), mixedPixel(c, d, across), down);
    }
  }
  return output;
}

void renderMovingStill(JobContext &context, const MovingStill &clip, const QString &ffmpeg,
                       const FaceLockEncoding &encoding,
                       const std::optional<QString> &workingDirectory, const QString &stepName) {
  const QSize outputSize(int(clip.targetDimensions.width), int(clip.targetDimensions.height));
  // Sampled bilinearly, the still must not be made smaller on the way: it is first brought down,
  // averaging, to the smallest size a frame shows it at.
  double smallestScale = 1;
  for (const CameraFrame &camera : clip.cameras) {
    smallestScale = std::min(smallestScale, camera.scale);
  }
  const QImage source =
      smallestScale < 1
          ? clip.still.scaled(std::max(1, int(std::lround(clip.still.width() * smallestScale))),
                              std::max(1, int(std::lround(clip.still.height() * smallestScale))),
                              Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
          : clip.still;
  const QTransform stillToSource = QTransform::fromScale(
      double(source.width()) / clip.still.width(), double(source.height()) / clip.still.height());
  bool encoderTookEveryFrame = true;
  const auto feedFrames = [&](ChildInput &encoder) {
    try {
      for (const CameraFrame &camera : clip.cameras) {
        context.checkCancellation();
        const QImage picture = warpedStill(
            source, CameraPath::sourceToOutput(camera).inverted() * stillToSource, outputSize);
        if (!encoder.write(reinterpret_cast<const char *>(picture.constBits()),
                           std::size_t(picture.sizeInBytes()))) {
          throw EncoderGone{};
        }
      }
    } catch (const EncoderGone &) {
      encoderTookEveryFrame = false;
    }
  };
  const QStringList arguments = FaceLock::encoderArguments(
      clip.targetDimensions, clip.fps, encoding, FaceLock::PipedPictures::rgb32);
  const ProcessResult result = context.runLoggedWithInput(ffmpeg, arguments, feedFrames,
                                                          context.cancellation(), workingDirectory);
  context.checkCancellation();
  if (result.exitCode != 0 || !encoderTookEveryFrame) {
    throw failedStepError(stepName, arguments, result.output, workingDirectory);
  }
}
