#include "pipeline/PhotoClip.h"

#include "job/FFmpegStep.h"
#include "pipeline/FrameWarp.h"
#include "pipeline/StillPlanes.h"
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

// The still's RGB in the BT.709 limited range the normalisation chain tags its clips with, as the
// drawn stills' planes are: left to the chain's own conversion to 4:2:0, the scaler would take
// BT.601's matrix and the colours would shift. Full chroma, so that the face crop may start on
// any pixel.
QString stillToClipColours() {
  return QStringLiteral("scale=out_color_matrix=bt709:out_range=tv,format=yuv444p");
}

int evenDown(int length) {
  return std::max(2, length - length % 2);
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
         sound.inputs +
         QStringList{QStringLiteral("-vf"),
                     stillToClipColours() + QLatin1Char(',') + inputs.filter} +
         encoder + QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart")} +
         sound.options + QStringList{output};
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

void renderMovingStill(JobContext &context, const MovingStill &clip, const QString &ffmpeg,
                       const FaceLockEncoding &encoding,
                       const std::optional<QString> &workingDirectory, const QString &stepName) {
  const QSize outputSize(int(clip.targetDimensions.width), int(clip.targetDimensions.height));
  // The still is first brought down, averaging, to the smallest size a frame shows it at: every
  // frame then enlarges it a little and takes the same four taps, so that a slow zoom never
  // changes how sharp the picture is half-way.
  double smallestScale = 1;
  for (const CameraFrame &camera : clip.cameras) {
    smallestScale = std::min(smallestScale, camera.scale);
  }
  const QImage source =
      smallestScale < 1
          ? clip.still.scaled(evenDown(int(std::lround(clip.still.width() * smallestScale))),
                              evenDown(int(std::lround(clip.still.height() * smallestScale))),
                              Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
          : clip.still.copy(0, 0, evenDown(clip.still.width()), evenDown(clip.still.height()));
  const QTransform sourceToStill = QTransform::fromScale(
      double(clip.still.width()) / source.width(), double(clip.still.height()) / source.height());
  const Yuv420Picture planes = StillPlanes::yuv420Still(source);
  const Yuv420Frame frame = StillPlanes::frameView(planes);
  bool encoderTookEveryFrame = true;
  const auto feedFrames = [&](ChildInput &encoder) {
    try {
      for (const CameraFrame &camera : clip.cameras) {
        context.checkCancellation();
        const Yuv420Picture picture = FrameWarp::warpedYuv420(
            frame, sourceToStill * CameraPath::sourceToOutput(camera), outputSize);
        if (!encoder.write(reinterpret_cast<const char *>(picture.bytes.data()),
                           picture.bytes.size())) {
          throw EncoderGone{};
        }
      }
    } catch (const EncoderGone &) {
      encoderTookEveryFrame = false;
    }
  };
  const QStringList arguments =
      FaceLock::encoderArguments(clip.targetDimensions, clip.fps, encoding);
  const ProcessResult result = context.runLoggedWithInput(ffmpeg, arguments, feedFrames,
                                                          context.cancellation(), workingDirectory);
  context.checkCancellation();
  if (result.exitCode != 0 || !encoderTookEveryFrame) {
    throw failedStepError(stepName, arguments, result.output, workingDirectory);
  }
}
