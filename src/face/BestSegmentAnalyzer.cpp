#include "face/BestSegmentAnalyzer.h"

#include "face/SampleRuns.h"
#include "platform/FaceDetector.h"
#include "platform/FrameGrabber.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace BestSegmentAnalyzer {

namespace {

constexpr int maximumFrameSidePixels = 960;
// dlib's detector finds faces from about 80 pixels up, in a 960 x 540 frame from about 15 % of its
// height. A frame in which no face is found is searched once more with its shorter side enlarged
// to this, which reaches faces of 7 % of the frame's height; frames with a face, the usual case,
// cost nothing more.
constexpr int smallFaceSearchShorterSidePixels = 1200;
// Enough for 7 % faces in a 240-line frame. Blowing up smaller frames further costs a second per
// frame and shows the detector nothing: such faces are a few pixels tall.
constexpr double largestSmallFaceEnlargement = 5;
constexpr double frameToleranceSeconds = 0.12;
constexpr double windowStartSlackSeconds = 0.0001;
constexpr double fullSizeFaceArea = 0.035;
constexpr std::size_t minimumUsableEyePoints = 4;
// Eye points that earn the full eye term; dlib's outline of an eye has 6.
constexpr double eyePointsForFullScore = 8;

double clamped(double value) {
  return std::clamp(value, 0.0, 1.0);
}

std::size_t pointCount(const std::optional<FaceLandmarkRegion> &region) {
  return region ? region->pointCount() : 0;
}

std::vector<double> sampleTimes(double duration, double interval) {
  std::vector<double> times;
  for (std::size_t index = 0;; ++index) {
    // Multiples rather than a running sum, so that no rounding error drops the last sample.
    const double time = double(index) * interval;
    if (time > duration) {
      break;
    }
    times.push_back(time);
  }
  return times;
}

struct WindowMeasure {
  std::int64_t count = 0;
  std::int64_t goodCount = 0;
  std::int64_t longestGoodRun = 0;
  double scoreSum = 0;
};

WindowMeasure measureWindow(const std::vector<EyeVisibilitySample> &samples, double from,
                            double to) {
  WindowMeasure measure;
  std::int64_t run = 0;
  for (const EyeVisibilitySample &sample : samples) {
    if (sample.time < from || sample.time > to) {
      continue;
    }
    ++measure.count;
    measure.scoreSum += sample.score;
    if (sample.isGood) {
      ++measure.goodCount;
      measure.longestGoodRun = std::max(measure.longestGoodRun, ++run);
    } else {
      run = 0;
    }
  }
  return measure;
}

double windowScore(const WindowMeasure &measure) {
  const double count = double(measure.count);
  return 1000.0 * double(measure.goodCount) + 180.0 * double(measure.longestGoodRun) +
         120.0 * (double(measure.goodCount) / count) + 25.0 * (measure.scoreSum / count);
}

} // namespace

std::optional<BestSegmentResult> detectBestSegment(JobScheduler &scheduler, const QString &source,
                                                   double duration, double segmentLength,
                                                   const SharedCancellationToken &cancellation) {
  cancellation->throwIfCancelled();
  const double interval = sampleInterval(duration);
  const std::vector<EyeVisibilitySample> samples =
      analyzeSamples(scheduler, source, duration, interval, cancellation, scheduler.slotCount());
  if (std::none_of(samples.begin(), samples.end(),
                   [](const EyeVisibilitySample &sample) { return sample.isGood; })) {
    return std::nullopt;
  }
  return bestWindow(samples, duration, segmentLength, interval, cancellation);
}

double sampleInterval(double duration) {
  return duration <= 60 ? 0.5 : 1.0;
}

std::vector<EyeVisibilitySample> analyzeSamples(JobScheduler &scheduler, const QString &source,
                                                double duration, double interval,
                                                const SharedCancellationToken &cancellation,
                                                int workerCount) {
  const std::vector<double> times = sampleTimes(duration, interval);
  return measureFrames<EyeVisibilitySample>(
      scheduler, source, QSize(maximumFrameSidePixels, maximumFrameSidePixels), times, workerCount,
      [&](FrameGrabber &grabber, std::size_t index) {
        cancellation->throwIfCancelled();
        const double time = times[index];
        const double score =
            eyeVisibilityScore(grabber.frameAt(time, frameToleranceSeconds, frameToleranceSeconds));
        return EyeVisibilitySample{time, score, score >= goodFrameThreshold};
      });
}

std::optional<BestSegmentResult> bestWindow(const std::vector<EyeVisibilitySample> &samples,
                                            double duration, double segmentLength, double interval,
                                            const SharedCancellationToken &cancellation) {
  const double latestStart = std::max(duration - segmentLength, 0.0);
  std::optional<BestSegmentResult> best;
  for (std::size_t index = 0;; ++index) {
    const double candidate = double(index) * interval;
    if (candidate > latestStart + windowStartSlackSeconds) {
      break;
    }
    cancellation->throwIfCancelled();
    const WindowMeasure measure = measureWindow(samples, candidate, candidate + segmentLength);
    if (measure.count == 0) {
      continue;
    }
    const double score = windowScore(measure);
    if (!best || score > best->score) {
      best = BestSegmentResult{std::clamp(candidate, 0.0, latestStart), score, measure.goodCount,
                               measure.count};
    }
  }
  if (!best || best->goodFrameCount == 0) {
    return std::nullopt;
  }
  return best;
}

double eyeVisibilityScore(const QImage &image) {
  std::vector<FaceObservation> faces = FaceDetector::detectFaceLandmarks(image);
  if (faces.empty()) {
    if (const std::optional<QSize> enlarged = smallFaceSearchSize(image.size())) {
      // The boxes are fractions of the frame, so the enlarged frame's faces need no conversion.
      faces = FaceDetector::detectFaceLandmarks(
          image.scaled(*enlarged, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
  }
  double best = 0;
  for (const FaceObservation &face : faces) {
    best = std::max(best, scoreFace(face));
  }
  return best;
}

std::optional<QSize> smallFaceSearchSize(QSize frame) {
  const int shorterSide = std::min(frame.width(), frame.height());
  if (shorterSide <= 0 || shorterSide >= smallFaceSearchShorterSidePixels) {
    return std::nullopt;
  }
  const double enlargement =
      std::min(double(smallFaceSearchShorterSidePixels) / shorterSide, largestSmallFaceEnlargement);
  return QSize(int(std::lround(frame.width() * enlargement)),
               int(std::lround(frame.height() * enlargement)));
}

double scoreFace(const FaceObservation &face) {
  const QRectF &box = face.boundingBox;
  const double size = clamped(box.width() * box.height() / fullSizeFaceArea);
  const double centre = clamped(1 - 1.4 * QLineF(box.center(), QPointF(0.5, 0.5)).length());

  const std::size_t left = face.landmarks ? pointCount(face.landmarks->leftEye) : 0;
  const std::size_t right = face.landmarks ? pointCount(face.landmarks->rightEye) : 0;
  const bool bothEyesPresent =
      face.landmarks && face.landmarks->leftEye && face.landmarks->rightEye;
  const double eyePoints = bothEyesPresent ? double(std::min(left, right)) : 0.0;
  const bool bothEyesUsable = left >= minimumUsableEyePoints && right >= minimumUsableEyePoints;
  const double eyes = std::min(eyePoints / eyePointsForFullScore, 1.0);

  const double yaw = std::abs(face.yaw.value_or(0));
  const double roll = std::abs(face.roll.value_or(0));
  const double pose =
      clamped(1 - 0.85 * std::min(yaw / 0.55, 1.0) - 0.35 * std::min(roll / 0.45, 1.0));
  const double quality = face.faceCaptureQuality.value_or(0.55);

  if (bothEyesUsable) {
    return 0.06 * centre + 0.14 * size + 0.46 * eyes + 0.22 * pose + 0.12 * quality;
  }
  return 0.2 * size + 0.08 * centre + 0.12 * pose;
}

} // namespace BestSegmentAnalyzer
