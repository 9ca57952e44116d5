#include "face/FaceTrackAnalyzer.h"

#include "face/SampleRuns.h"
#include "platform/FaceDetector.h"
#include "platform/FrameGrabber.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace FaceTrackAnalyzer {

namespace {

constexpr double samplesPerSecond = 4;
// Each sample costs a decode and a landmark detection. Segments up to 10 s keep four samples a
// second; a longer one spreads this many over its length, so that its cost stays bounded. Sped up
// into a clip of a few seconds, as long segments usually are, the clip's camera smoothing spans
// several source seconds anyway.
constexpr int maximumSampleCount = 41;
constexpr double timeScale = 600;

// Region points are fractions of the box, y upwards; the pose counts pixels, y downwards.
QPointF inPixels(const QPointF &point, const QRectF &box, QSize imageSize) {
  return {(box.x() + point.x() * box.width()) * imageSize.width(),
          (1 - (box.y() + point.y() * box.height())) * imageSize.height()};
}

QPointF centreOf(const FaceLandmarkRegion &region, const QRectF &box, QSize imageSize) {
  QPointF sum;
  for (const QPointF &point : region.points) {
    sum += point;
  }
  return inPixels(sum / double(std::max<std::size_t>(region.pointCount(), 1)), box, imageSize);
}

// The height of the landmarks' box as it is once the eye line is level: what the face's height
// is in a clip that levels it. The box of a rolled face is taller than the face.
double levelledHeight(const FaceLandmarks &landmarks, const QRectF &box, QSize imageSize,
                      double rollRadians) {
  const double cosine = std::cos(rollRadians);
  const double sine = std::sin(rollRadians);
  double top = std::numeric_limits<double>::infinity();
  double bottom = -std::numeric_limits<double>::infinity();
  for (const std::optional<FaceLandmarkRegion> *region :
       {&landmarks.faceContour, &landmarks.leftEye, &landmarks.rightEye, &landmarks.leftEyebrow,
        &landmarks.rightEyebrow, &landmarks.nose, &landmarks.noseCrest, &landmarks.outerLips,
        &landmarks.innerLips, &landmarks.medianLine}) {
    if (!*region) {
      continue;
    }
    for (const QPointF &point : (*region)->points) {
      const QPointF pixel = inPixels(point, box, imageSize);
      // The y coordinate after turning the point back by the roll.
      const double levelled = -sine * pixel.x() + cosine * pixel.y();
      top = std::min(top, levelled);
      bottom = std::max(bottom, levelled);
    }
  }
  return bottom > top ? bottom - top : box.height() * imageSize.height();
}

} // namespace

std::vector<double> trackSampleTimes(double start, double duration) {
  const int count =
      std::clamp(int(std::ceil(duration * samplesPerSecond)) + 1, 2, maximumSampleCount);
  std::vector<double> times;
  times.reserve(std::size_t(count));
  for (int index = 0; index < count; ++index) {
    times.push_back(std::round((start + duration * index / (count - 1)) * timeScale) / timeScale);
  }
  return times;
}

std::optional<FaceSighting> sightingOf(const FaceObservation &face, QSize imageSize) {
  if (!face.landmarks || !face.landmarks->leftEye || !face.landmarks->rightEye) {
    return std::nullopt;
  }
  const QRectF &box = face.boundingBox;
  const QPointF left = centreOf(*face.landmarks->leftEye, box, imageSize);
  const QPointF right = centreOf(*face.landmarks->rightEye, box, imageSize);
  FaceSighting sighting;
  sighting.pose.eyeMidpoint = (left + right) / 2;
  sighting.pose.rollRadians = std::atan2(right.y() - left.y(), right.x() - left.x());
  sighting.pose.faceHeightPixels =
      levelledHeight(*face.landmarks, box, imageSize, sighting.pose.rollRadians);
  sighting.normalisedBox = box;
  return sighting;
}

FaceTrackMeasurement measureTrack(JobScheduler &scheduler, const QString &source, double start,
                                  double duration, const SharedCancellationToken &cancellation,
                                  const FaceTrackMeasurement &measured) {
  cancellation->throwIfCancelled();
  const std::vector<double> times = trackSampleTimes(start, duration);
  FaceTrackMeasurement track{measured.imageSize, std::vector<TrackSample>(times.size())};
  std::vector<std::size_t> missing;
  std::vector<double> missingTimes;
  for (std::size_t index = 0; index < times.size(); ++index) {
    const auto known =
        std::find_if(measured.samples.begin(), measured.samples.end(),
                     [&](const TrackSample &sample) { return sample.seconds == times[index]; });
    if (known != measured.samples.end() && !measured.imageSize.isEmpty()) {
      track.samples[index] = *known;
    } else {
      missing.push_back(index);
      missingTimes.push_back(times[index]);
    }
  }
  std::mutex sizeMutex;
  const std::vector<TrackSample> detected = measureFrames<TrackSample>(
      scheduler, source, analysisFrameSize, missingTimes, scheduler.slotCount(),
      [&](FrameGrabber &grabber, std::size_t index) {
        cancellation->throwIfCancelled();
        const QImage frame = grabber.frameAt(missingTimes[index], analysisFrameToleranceSeconds,
                                             analysisFrameToleranceSeconds);
        {
          std::lock_guard lock(sizeMutex);
          track.imageSize = frame.size();
        }
        TrackSample sample{missingTimes[index], {}};
        for (const FaceObservation &face :
             FaceDetector::detectFaceLandmarks(frame, FaceDetector::EyeRegions::always)) {
          if (const std::optional<FaceSighting> sighting = sightingOf(face, frame.size())) {
            sample.faces.push_back(*sighting);
          }
        }
        return sample;
      });
  for (std::size_t k = 0; k < missing.size(); ++k) {
    track.samples[missing[k]] = detected[k];
  }
  return track;
}

} // namespace FaceTrackAnalyzer
