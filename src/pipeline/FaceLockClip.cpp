/*
 * Renders a clip by decoding its source frames one at a time, warping each with its own camera and
 * writing the raw picture to the encoder's standard input. The same list of source times drives
 * both the camera path and the decoding, so entry k of the path belongs to decoded frame k. The
 * path waits for the first decoded frame, which gives the source size. A refused write only ends
 * the feeding; success or failure is decided after the child has returned.
 */
#include "pipeline/FaceLockClip.h"

#include "job/FFmpegStep.h"
#include "pipeline/FrameWarp.h"
#include "platform/FrameGrabber.h"

#include <stdexcept>

namespace FaceLock {

namespace {

// A source frame lies within half a frame of its time at any rate down to 5 fps.
constexpr double frameToleranceSeconds = 0.1;

// Raised by the frames' feeder when the encoder takes no more frames; its own outcome tells why.
struct EncoderGone {};

// The face height follows the vertical factor alone; fields not set here keep their measured
// values.
FacePose scaled(const FacePose &pose, double factorX, double factorY) {
  FacePose result = pose;
  result.eyeMidpoint = QPointF(pose.eyeMidpoint.x() * factorX, pose.eyeMidpoint.y() * factorY);
  result.faceHeightPixels = pose.faceHeightPixels * factorY;
  return result;
}

} // namespace

std::vector<double> frameSourceSeconds(double segmentStart, double speedFactor, std::int64_t fps,
                                       std::int64_t frameCount) {
  std::vector<double> seconds;
  // A negative count is clamped because its conversion to size_t would request a huge reservation;
  // the loop then yields an empty list.
  seconds.reserve(std::size_t(std::max<std::int64_t>(frameCount, 0)));
  for (std::int64_t frame = 0; frame < frameCount; ++frame) {
    // Computed from the frame number instead of by repeated addition, so rounding errors do not
    // build up. With start 10, speed 2 and 30 fps, frame 45 shows second 10 + 90 / 30 = 13.
    seconds.push_back(segmentStart + double(frame) * speedFactor / double(fps));
  }
  return seconds;
}

std::optional<std::vector<CameraFrame>> clipCameraPath(const FaceLockedClip &clip,
                                                       QSize sourceSize) {
  const std::optional<std::vector<FacePose>> poses = FaceTrack::framePoses(
      clip.track.samples, FaceTrack::followChildFace(clip.track.samples),
      frameSourceSeconds(clip.segmentStart, clip.speedFactor, clip.fps, clip.frameCount));
  // The size check also keeps the divisions below from dividing by zero.
  if (!poses || clip.track.imageSize.isEmpty()) {
    return std::nullopt;
  }
  // The track was measured on frames scaled down; the camera works on the source's own pixels.
  const double factorX = double(sourceSize.width()) / clip.track.imageSize.width();
  // Each axis has its own factor because a rounded, scaled-down size may miss the exact aspect
  // ratio: 1920x1080 measured at 500x281 gives 3.84 across and about 3.843 down.
  const double factorY = double(sourceSize.height()) / clip.track.imageSize.height();
  std::vector<FacePose> sourcePoses;
  sourcePoses.reserve(poses->size());
  for (const FacePose &pose : *poses) {
    sourcePoses.push_back(scaled(pose, factorX, factorY));
  }
  CameraPathInputs inputs;
  inputs.sourceSize = sourceSize;
  inputs.outputSize = QSize(int(clip.targetDimensions.width), int(clip.targetDimensions.height));
  inputs.targetFaceHeightRatio = clip.targetFaceHeightRatio;
  inputs.fps = double(clip.fps);
  return CameraPath::cameraPath(sourcePoses, inputs);
}

QStringList encoderArguments(VideoDimensions targetDimensions, std::int64_t fps,
                             const FaceLockEncoding &encoding) {
  // Decoded pictures carry the source's values, which the static crop tags as BT.709 too.
  QStringList filters;
  // setparams only labels the frames and converts no sample values. The overlays come after it in
  // the chain.
  filters << QStringLiteral("setsar=1")
          << QStringLiteral("setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709:"
                            "range=tv");
  filters += encoding.overlays;
  // Raw video has no header, so format, size and rate must stand before the input and match the
  // bytes render writes. The pictures are input 0, and the sound's inputs follow them.
  return QStringList{
             QStringLiteral("-y"),
             QStringLiteral("-nostdin"),
             QStringLiteral("-f"),
             QStringLiteral("rawvideo"),
             QStringLiteral("-pix_fmt"),
             QStringLiteral("yuv420p"),
             QStringLiteral("-s"),
             QStringLiteral("%1x%2").arg(targetDimensions.width).arg(targetDimensions.height),
             QStringLiteral("-framerate"),
             QString::number(fps),
             QStringLiteral("-i"),
             QStringLiteral("pipe:0")} +
         encoding.sound.inputs +
         QStringList{QStringLiteral("-vf"), filters.join(QLatin1Char(','))} + encoding.encoder +
         QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart")} +
         encoding.sound.options + QStringList{encoding.outputFile};
}

void render(JobContext &context, const FaceLockedClip &clip, const QString &ffmpeg,
            const FaceLockEncoding &encoding, const std::optional<QString> &workingDirectory,
            const QString &stepName) {
  const QSize outputSize(int(clip.targetDimensions.width), int(clip.targetDimensions.height));
  const std::vector<double> times =
      frameSourceSeconds(clip.segmentStart, clip.speedFactor, clip.fps, clip.frameCount);
  FrameGrabber grabber(clip.source, std::nullopt, clip.decoderThreads);
  bool encoderTookEveryFrame = true;
  const auto feedFrames = [&](ChildInput &encoder) {
    try {
      // Kept outside the loop so that the path is laid out once and then indexed by frame number.
      std::optional<std::vector<CameraFrame>> path;
      for (std::size_t frame = 0; frame < times.size(); ++frame) {
        context.checkCancellation();
        const Yuv420Frame source =
            grabber.yuv420FrameAt(times[frame], frameToleranceSeconds, frameToleranceSeconds);
        if (!path) {
          // Laid out on the first frame, whose size the track's poses are scaled to.
          path = clipCameraPath(clip, displayedSize(source.luma.size, source.orientation));
          if (!path) {
            throw std::logic_error("a face-locked clip needs a track that saw the face");
          }
        }
        const Yuv420Picture picture =
            FrameWarp::warpedYuv420(source, CameraPath::sourceToOutput((*path)[frame]), outputSize);
        if (!encoder.write(reinterpret_cast<const char *>(picture.bytes.data()),
                           picture.bytes.size())) {
          // Caught within this lambda, so it only stops the feeding. Errors of the grabber or a
          // cancellation are not caught here and pass on.
          throw EncoderGone{};
        }
      }
    } catch (const EncoderGone &) {
      encoderTookEveryFrame = false;
    }
  };
  const QStringList arguments = encoderArguments(clip.targetDimensions, clip.fps, encoding);
  const ProcessResult result = context.runLoggedWithInput(ffmpeg, arguments, feedFrames,
                                                          context.cancellation(), workingDirectory);
  // Checked before the exit code, so that a cancelled job does not surface as a failed step.
  context.checkCancellation();
  // An exit code of zero is not enough: an encoder that stopped reading early may have closed a
  // film with too few frames.
  if (result.exitCode != 0 || !encoderTookEveryFrame) {
    throw failedStepError(stepName, arguments, result.output, workingDirectory);
  }
}

} // namespace FaceLock
