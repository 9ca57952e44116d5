/*
 * Turns faces detected in frames of a source into one fixed crop rectangle for a clip. Two paths
 * lead to it: detectCrop grabs and searches frames of its own on the scheduler, while
 * cropFromMeasuredFaces reuses faces that were already measured. Both take their span from
 * sampleTimes and hand the faces to cropFromMedianFace, which places the crop around a median box.
 * Having no usable face is reported as an empty result, not as an error.
 */
#include "face/FaceCropAnalyzer.h"

#include "face/ChildFace.h"
#include "face/SampleRuns.h"
#include "platform/FaceDetector.h"
#include "platform/FrameGrabber.h"

#include <algorithm>
#include <cmath>

namespace FaceCropAnalyzer {

namespace {

// Samples run from 8 % to 92 % of the clip, leaving out its first and last moments.
constexpr double sampleSpanStart = 0.08;
constexpr double sampleSpanLength = 0.84;
constexpr int minimumSampleCount = 3;
constexpr int maximumSampleCount = 9;
constexpr double frameToleranceSeconds = 0.15;
constexpr double timeScale = 600;
constexpr double minimumFaceHeightPixels = 4;
// Has to stay equal to eyeTargetFromTop in CameraPath.cpp, or the static crop and the face lock
// would place the face at different heights.
constexpr double faceCentreFromTop = 0.43;

// Snaps to the nearest 1/600 s: 1.2345 s becomes 741/600 = 1.235 s.
double onTimeScale(double seconds) {
  return std::round(seconds * timeScale) / timeScale;
}

// Floor, then down to an even number, never below 0.
std::int64_t evenOrigin(double value) {
  auto whole = std::int64_t(std::floor(value));
  // The remainder of a negative odd number is -1, so -3 moves up to -2 here; the clamp below turns
  // either into 0.
  whole -= whole % 2;
  return std::max<std::int64_t>(0, whole);
}

// Floor, then down to an even number; 2 for anything that would be smaller than 3.
std::int64_t evenLength(double value) {
  auto whole = std::int64_t(std::floor(value));
  whole -= whole % 2;
  return whole < 3 ? 2 : whole;
}

// The chosen face of the frame at `seconds`. Most faces are found in the frame scaled to the
// analysis size; one without a face there is searched again as decoded, which finds faces half as
// tall.
std::optional<DetectedFaceSample> measureFrame(FrameGrabber &grabber, double seconds) {
  const QImage frame = grabber.frameAt(seconds, frameToleranceSeconds, frameToleranceSeconds);
  std::vector<FaceObservation> faces;
  // A frame that already fits the analysis size skips this pass and is searched only once, as
  // decoded.
  if (frame.width() > analysisFrameSidePixels || frame.height() > analysisFrameSidePixels) {
    faces = FaceDetector::detectFaceRectangles(
        frame.scaled(analysisFrameSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  if (faces.empty()) {
    faces = FaceDetector::detectFaceRectangles(frame);
  }
  if (faces.empty()) {
    return std::nullopt;
  }
  // The box is a fraction of the frame, the same at either size.
  return DetectedFaceSample{selectFace(faces).boundingBox, frame.width(), frame.height()};
}

} // namespace

std::optional<FaceCrop> detectCrop(JobScheduler &scheduler, const QString &source, double start,
                                   double duration, VideoDimensions targetDimensions,
                                   double targetFaceHeightRatio,
                                   const SharedCancellationToken &cancellation) {
  cancellation->throwIfCancelled();
  const std::vector<double> times = sampleTimes(start, duration);
  const auto measured = measureFrames<std::optional<DetectedFaceSample>>(
      scheduler, source, std::nullopt, times, scheduler.slotCount(),
      [&](FrameGrabber &grabber, std::size_t index) {
        // Checked again before every frame, so a cancellation during the run stops it before the
        // next grab.
        cancellation->throwIfCancelled();
        return measureFrame(grabber, times[index]);
      });
  std::vector<DetectedFaceSample> samples;
  for (const std::optional<DetectedFaceSample> &sample : measured) {
    if (sample) {
      samples.push_back(*sample);
    }
  }
  if (samples.empty()) {
    return std::nullopt;
  }
  return cropFromMedianFace(samples, targetDimensions, targetFaceHeightRatio);
}

std::optional<FaceCrop> cropFromMeasuredFaces(const std::vector<TimedFace> &faces, double start,
                                              double duration, VideoDimensions targetDimensions,
                                              double targetFaceHeightRatio) {
  const std::vector<double> sampled = sampleTimes(start, duration);
  // Half a tick of the time grid, which the sample times are rounded to.
  const double slack = 0.5 / timeScale;
  std::vector<DetectedFaceSample> samples;
  for (const TimedFace &timed : faces) {
    // Keeps every face between the first and last sample time, not just those on a sample time.
    // For start 10 and duration 4 that is 10.32 to 13.68 s, so faces measured every 0.5 s
    // contribute those from 10.5 to 13.5.
    if (timed.time >= sampled.front() - slack && timed.time <= sampled.back() + slack) {
      samples.push_back(timed.face);
    }
  }
  if (samples.empty()) {
    return std::nullopt;
  }
  return cropFromMedianFace(samples, targetDimensions, targetFaceHeightRatio);
}

std::vector<double> sampleTimes(double start, double duration) {
  // One sample more than the whole seconds, from 3 to 9. A 4 s clip from 0 gets five: 0.32, 1.16,
  // 2, 2.84 and 3.68 s. The minimum also keeps the division by count - 1 below from being by zero.
  const int count = int(
      std::clamp(std::floor(duration) + 1, double(minimumSampleCount), double(maximumSampleCount)));
  const double first = start + std::max(sampleSpanStart * duration, 0.0);
  // The floor keeps the times apart for a clip of no length: from 0 they are 0, 0.005 and 0.01 s.
  const double span = std::max(sampleSpanLength * duration, 0.01);
  std::vector<double> times;
  times.reserve(std::size_t(count));
  for (int index = 0; index < count; ++index) {
    times.push_back(onTimeScale(first + span * index / (count - 1)));
  }
  return times;
}

// `faces` must not be empty, and the result refers into it, so it must outlive the use of the
// reference.
const FaceObservation &selectFace(const std::vector<FaceObservation> &faces) {
  return ChildFace::choose(faces);
}

double median(std::vector<double> values) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::optional<FaceCrop> cropFromMedianFace(const std::vector<DetectedFaceSample> &samples,
                                           VideoDimensions targetDimensions,
                                           double targetFaceHeightRatio) {
  if (samples.empty()) {
    return std::nullopt;
  }
  // The middle sample's frame size stands for all of them, so the samples should come from frames
  // of one size.
  const DetectedFaceSample &reference = samples[samples.size() / 2];
  const double imageWidth = double(reference.imageWidth);
  const double imageHeight = double(reference.imageHeight);

  // Each field gets its own median, so the resulting box may match no single sample, but one stray
  // detection hardly moves it.
  const auto medianOf = [&](auto field) {
    std::vector<double> values;
    values.reserve(samples.size());
    for (const DetectedFaceSample &sample : samples) {
      values.push_back(field(sample.rect));
    }
    return median(std::move(values));
  };
  const double medianX = medianOf([](const QRectF &rect) { return rect.x(); });
  const double medianY = medianOf([](const QRectF &rect) { return rect.y(); });
  const double medianWidth = medianOf([](const QRectF &rect) { return rect.width(); });
  const double medianHeight = medianOf([](const QRectF &rect) { return rect.height(); });
  // Written as a negated comparison so that NaN is rejected too.
  if (!(medianWidth > 0) || !(medianHeight > 0)) {
    return std::nullopt;
  }

  const double faceHeight = medianHeight * imageHeight;
  if (!(faceHeight > minimumFaceHeightPixels)) {
    return std::nullopt;
  }
  const double aspect = double(targetDimensions.width) / double(targetDimensions.height);
  // The crop is sized so the face fills the target share of its height, then shrunk at the
  // target's aspect until it fits the frame. A 400 pixel face at 0.28 asks for 1429 pixels; a
  // square crop in a 1920x1080 frame is cut to 1080x1080.
  double cropHeight = faceHeight / targetFaceHeightRatio;
  double cropWidth = aspect * cropHeight;
  if (cropWidth > imageWidth) {
    cropWidth = imageWidth;
    cropHeight = imageWidth / aspect;
  }
  if (cropHeight > imageHeight) {
    cropHeight = imageHeight;
    cropWidth = aspect * imageHeight;
  }
  cropWidth = std::min(cropWidth, imageWidth);

  const double centreX = (medianX + medianWidth / 2) * imageWidth;
  // Boxes have their origin at the lower left, pixels at the top: a centre at 0.7 lies 0.3 of the
  // height from the top.
  const double centreY = (1 - (medianY + medianHeight / 2)) * imageHeight;
  const double x = std::max(std::min(centreX - cropWidth / 2, imageWidth - cropWidth), 0.0);
  const double y =
      std::max(std::min(centreY - faceCentreFromTop * cropHeight, imageHeight - cropHeight), 0.0);

  const std::int64_t wholeX = evenOrigin(x);
  const std::int64_t wholeY = evenOrigin(y);
  const std::int64_t wholeWidth = evenLength(cropWidth);
  const std::int64_t wholeHeight = evenLength(cropHeight);
  FaceCrop crop;
  // Rounding down keeps the crop inside the frame by itself; this limit matters when evenLength
  // has raised a tiny length to 2.
  crop.x = std::min(wholeX, std::max<std::int64_t>(reference.imageWidth - wholeWidth, 0));
  crop.y = std::min(wholeY, std::max<std::int64_t>(reference.imageHeight - wholeHeight, 0));
  crop.width = std::min(reference.imageWidth, wholeWidth);
  crop.height = std::min(reference.imageHeight, wholeHeight);
  // Taken from the crop height before rounding. It exceeds the target where the frame limited the
  // crop: 400/1080 is 0.37 instead of 0.28.
  crop.faceHeightRatio = faceHeight / std::max(cropHeight, 1.0);
  return crop;
}

} // namespace FaceCropAnalyzer
