#include "face/FaceTrackAnalyzer.h"

#include "face/BestSegmentAnalyzer.h"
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

// The faces the track sees on `frame` at `seconds`: found at its own size, or, with
// `knownFaces` (the boxes of the faces found on other samples), in it enlarged for small faces as
// the best-segment search searches it. In pixels of the frame at its own size either way, as the
// boxes are fractions of the frame and the landmarks fractions of their box.
TrackSample sampleOf(const QImage &frame, double seconds,
                     const std::optional<std::vector<QRectF>> &knownFaces) {
  TrackSample sample{seconds, {}, knownFaces.has_value()};
  const std::vector<FaceDetector::FaceReading> readings =
      knownFaces ? BestSegmentAnalyzer::readSmallFaces(frame, *knownFaces)
                 : FaceDetector::readFaceLandmarks(frame);
  for (const FaceDetector::FaceReading &reading : readings) {
    if (const std::optional<FaceSighting> sighting = sightingOf(reading.allEyes, frame.size())) {
      sample.faces.push_back(*sighting);
    }
  }
  return sample;
}

// The boxes of every face on `samples`.
std::vector<QRectF> knownFaceBoxes(const std::vector<TrackSample> &samples) {
  std::vector<QRectF> boxes;
  for (const TrackSample &sample : samples) {
    for (const FaceSighting &face : sample.faces) {
      boxes.push_back(face.normalisedBox);
    }
  }
  return boxes;
}

// Whether the face showed at the analysis size in at least half of the samples: then a sample
// without it has lost the face (turned away, covered, out of the picture) rather than found it
// too small, and a scan of the frame enlarged (four times the pixels) would find nothing either.
bool mostlyFoundAtAnalysisSize(const std::vector<TrackSample> &samples) {
  const auto found = std::count_if(samples.begin(), samples.end(), [](const TrackSample &sample) {
    return !sample.faces.empty() && !sample.searchedEnlarged;
  });
  return 2 * std::size_t(found) >= samples.size();
}

// Whether the samples taken over from the best-segment search showed the face only enlarged: then
// the search has found that the clip's face is too small for the analysis size, and the track's
// own samples are searched enlarged at once rather than at that size first.
bool foundOnlyEnlarged(const std::vector<TrackSample> &samples) {
  bool enlarged = false;
  for (const TrackSample &sample : samples) {
    if (sample.faces.empty()) {
      continue;
    }
    if (!sample.searchedEnlarged) {
      return false;
    }
    enlarged = true;
  }
  return enlarged;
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
  for (std::size_t index = 0; index < times.size(); ++index) {
    const auto known =
        std::find_if(measured.samples.begin(), measured.samples.end(),
                     [&](const TrackSample &sample) { return sample.seconds == times[index]; });
    if (known != measured.samples.end() && !measured.imageSize.isEmpty()) {
      track.samples[index] = *known;
    } else {
      missing.push_back(index);
    }
  }
  std::mutex sizeMutex;
  // Detects the faces of the samples `indices`, at the analysis size or in the frame enlarged as
  // the best-segment search enlarges it; says for each whether a face was found.
  const auto detect = [&](const std::vector<std::size_t> &indices, bool enlarged) {
    // The faces known before this batch, so that no sample's search depends on the order in
    // which the batch's samples are searched.
    const std::optional<std::vector<QRectF>> knownFaces =
        enlarged ? std::optional(knownFaceBoxes(track.samples)) : std::nullopt;
    std::vector<double> detectedTimes;
    for (const std::size_t index : indices) {
      detectedTimes.push_back(times[index]);
    }
    const std::vector<TrackSample> detected = measureFrames<TrackSample>(
        scheduler, source, analysisFrameSize, detectedTimes, scheduler.slotCount(),
        [&](FrameGrabber &grabber, std::size_t k) {
          cancellation->throwIfCancelled();
          const QImage frame = grabber.frameAt(detectedTimes[k], analysisFrameToleranceSeconds,
                                               analysisFrameToleranceSeconds);
          {
            std::lock_guard lock(sizeMutex);
            track.imageSize = frame.size();
          }
          return sampleOf(frame, detectedTimes[k], knownFaces);
        });
    std::vector<bool> found;
    for (std::size_t k = 0; k < indices.size(); ++k) {
      track.samples[indices[k]] = detected[k];
      found.push_back(!detected[k].faces.empty());
    }
    return found;
  };
  if (foundOnlyEnlarged(track.samples)) {
    detect(missing, true);
    return track;
  }
  const std::vector<bool> found = detect(missing, false);
  if (mostlyFoundAtAnalysisSize(track.samples)) {
    return track;
  }
  std::vector<std::size_t> faceless;
  for (std::size_t k = 0; k < missing.size(); ++k) {
    if (!found[k] && BestSegmentAnalyzer::smallFaceSearchSize(track.imageSize)) {
      faceless.push_back(missing[k]);
    }
  }
  searchFacelessLarger(
      faceless, [&](const std::vector<std::size_t> &indices) { return detect(indices, true); });
  return track;
}

} // namespace FaceTrackAnalyzer
