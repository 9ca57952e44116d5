#include "face/BestSegmentAnalyzer.h"

#include "face/SampleRuns.h"
#include "platform/FaceDetector.h"
#include "platform/FrameGrabber.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <utility>

namespace BestSegmentAnalyzer {

namespace {

// A frame in which no face is found at the analysis size is searched once more with its shorter
// side enlarged to this, which reaches faces of 7 % of the frame's height; frames with a face, the
// usual case, cost nothing more.
constexpr int smallFaceSearchShorterSidePixels = 1200;
// Enough for 7 % faces in a 240-line frame. Blowing up smaller frames further costs a second per
// frame and shows the detector nothing: such faces are a few pixels tall.
constexpr double largestSmallFaceEnlargement = 5;
// A frame without a face at its own size is kept for its enlarged search rather than decoded a
// second time, in sources of up to this many samples (12 s at two a second); a 960 x 540 frame
// holds 2 MB. Longer sources decode their faceless frames again, so that an hour of them is not
// held at once.
constexpr std::size_t mostSamplesKeptForEnlargedSearch = 25;
// Around the faces found elsewhere in a source, a small face is searched this many times the
// tallest one's height further on every side: room for the child to move between the samples
// (half a second apart, the known faces spread over the source) and for the detector's window
// around a face.
constexpr double smallFaceWindowMarginFaceHeights = 1.5;
// A window larger than this share of the enlarged frame is not worth it: it would save little,
// and a frame where it finds nothing is scanned a second time whole.
constexpr double largestSmallFaceWindowShare = 0.6;
constexpr double windowStartSlackSeconds = 0.0001;
constexpr double fullSizeFaceArea = 0.035;
constexpr std::size_t minimumUsableEyePoints = 4;
// Eye points that earn the full eye term; dlib's outline of an eye has 6.
constexpr double eyePointsForFullScore = 8;
// Longer sources are sampled more sparsely, so that an hour costs no more samples than this.
constexpr double maximumSampleCount = 300;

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

// A frame's best face score and the box of the face a crop would measure (none when the
// detector found no face), the faces the track finds in it; a frame without a face may be kept
// for its enlarged search.
struct FrameScore {
  double score = 0;
  std::optional<QRectF> cropFace;
  std::vector<QRectF> faceBoxes;
  QSize frameSize;
  std::vector<FaceSighting> trackFaces;
  QImage keptFrame;
  bool searchedEnlarged = false;
};

FrameScore bestScore(const std::vector<FaceObservation> &faces, QSize frameSize) {
  double best = 0;
  for (const FaceObservation &face : faces) {
    best = std::max(best, scoreFace(face));
  }
  FrameScore frame{best, std::nullopt, {}, frameSize, {}, {}};
  if (!faces.empty()) {
    frame.cropFace = FaceCropAnalyzer::selectFace(faces).boundingBox;
  }
  return frame;
}

// One scan of `searched` gives both the score's faces and the track's. The boxes are fractions of
// the frame and the landmarks of their box, so the faces of an enlarged frame are measured in
// pixels of `frameSize`, the frame's own size, as the track measures them.
FrameScore scoreFaces(const std::vector<FaceDetector::FaceReading> &readings, QSize frameSize) {
  std::vector<FaceObservation> faces;
  std::vector<QRectF> faceBoxes;
  std::vector<FaceSighting> trackFaces;
  for (const FaceDetector::FaceReading &reading : readings) {
    faces.push_back(reading.visibleEyes);
    faceBoxes.push_back(reading.visibleEyes.boundingBox);
    if (const std::optional<FaceSighting> sighting =
            FaceTrackAnalyzer::sightingOf(reading.allEyes, frameSize)) {
      trackFaces.push_back(*sighting);
    }
  }
  FrameScore frame = bestScore(faces, frameSize);
  frame.faceBoxes = std::move(faceBoxes);
  frame.trackFaces = std::move(trackFaces);
  return frame;
}

FrameScore scoreAtOwnSize(const QImage &image) {
  return scoreFaces(FaceDetector::readFaceLandmarks(image), image.size());
}

FrameScore scoreEnlarged(const QImage &image, const std::vector<QRectF> &knownFaces) {
  if (!smallFaceSearchSize(image.size())) {
    return {0, std::nullopt, {}, image.size(), {}, {}};
  }
  FrameScore frame = scoreFaces(readSmallFaces(image, knownFaces), image.size());
  frame.searchedEnlarged = true;
  return frame;
}

// The boxes of every face found so far in `scores`.
std::vector<QRectF> knownFaceBoxes(const std::vector<FrameScore> &scores) {
  std::vector<QRectF> boxes;
  for (const FrameScore &score : scores) {
    boxes.insert(boxes.end(), score.faceBoxes.begin(), score.faceBoxes.end());
  }
  return boxes;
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
  std::optional<BestSegmentResult> best =
      bestWindow(samples, duration, segmentLength, interval, cancellation);
  if (best) {
    for (const EyeVisibilitySample &sample : samples) {
      if (sample.face) {
        best->measuredFaces.push_back({sample.time, *sample.face});
      }
      best->sampledTrack.imageSize = sample.analysedSize;
      best->sampledTrack.samples.push_back(
          {sample.time, sample.trackFaces, sample.searchedEnlarged});
    }
  }
  return best;
}

double sampleInterval(double duration) {
  return duration <= 60 ? 0.5 : std::max(1.0, duration / maximumSampleCount);
}

std::vector<EyeVisibilitySample> analyzeSamples(JobScheduler &scheduler, const QString &source,
                                                double duration, double interval,
                                                const SharedCancellationToken &cancellation,
                                                int workerCount) {
  const std::vector<double> times = sampleTimes(duration, interval);
  const bool keepFaceless = times.size() <= mostSamplesKeptForEnlargedSearch;
  QSize sourceSize;
  const auto scoreFrames = [&](const std::vector<double> &frameTimes, const auto &score) {
    return measureFrames<FrameScore>(
        scheduler, source, analysisFrameSize, frameTimes, workerCount,
        [&](FrameGrabber &grabber, std::size_t index) {
          cancellation->throwIfCancelled();
          return score(grabber.frameAt(frameTimes[index], analysisFrameToleranceSeconds,
                                       analysisFrameToleranceSeconds));
        },
        &sourceSize);
  };
  std::vector<FrameScore> scores = scoreFrames(times, [&](const QImage &frame) {
    FrameScore own = scoreAtOwnSize(frame);
    if (keepFaceless && !own.cropFace && smallFaceSearchSize(frame.size())) {
      own.keptFrame = frame;
    }
    return own;
  });
  // The enlarged search of kept frames, side by side; the frames are let go once searched.
  const auto scoreKeptEnlarged = [&](const std::vector<std::size_t> &indices,
                                     const std::vector<QRectF> &knownFaces) {
    std::vector<FrameScore> enlarged(indices.size());
    scheduler.runBatch(indices.size(), std::max(1, workerCount),
                       [&](std::size_t k, const SharedCancellationToken &stop) {
                         stop->throwIfCancelled();
                         cancellation->throwIfCancelled();
                         enlarged[k] = scoreEnlarged(
                             std::exchange(scores[indices[k]].keptFrame, {}), knownFaces);
                       });
    return enlarged;
  };
  std::vector<std::size_t> faceless;
  for (std::size_t index = 0; index < scores.size(); ++index) {
    if (!scores[index].cropFace && smallFaceSearchSize(scores[index].frameSize)) {
      faceless.push_back(index);
    }
  }
  searchFacelessLarger(faceless, [&](const std::vector<std::size_t> &indices) {
    // The faces found before this batch, so that no sample's window depends on the order in
    // which the batch's samples are searched.
    const std::vector<QRectF> knownFaces = knownFaceBoxes(scores);
    std::vector<FrameScore> enlarged;
    if (keepFaceless) {
      enlarged = scoreKeptEnlarged(indices, knownFaces);
    } else {
      std::vector<double> enlargedTimes;
      for (const std::size_t index : indices) {
        enlargedTimes.push_back(times[index]);
      }
      enlarged = scoreFrames(enlargedTimes,
                             [&](const QImage &frame) { return scoreEnlarged(frame, knownFaces); });
    }
    std::vector<bool> found;
    for (std::size_t k = 0; k < indices.size(); ++k) {
      scores[indices[k]] = enlarged[k];
      found.push_back(enlarged[k].cropFace.has_value());
    }
    return found;
  });
  std::vector<EyeVisibilitySample> samples;
  samples.reserve(times.size());
  for (std::size_t index = 0; index < times.size(); ++index) {
    const double score = scores[index].score;
    EyeVisibilitySample sample{times[index],
                               score,
                               score >= goodFrameThreshold,
                               std::nullopt,
                               std::move(scores[index].trackFaces),
                               scores[index].frameSize,
                               scores[index].searchedEnlarged};
    if (const std::optional<QRectF> &box = scores[index].cropFace) {
      sample.face = DetectedFaceSample{*box, sourceSize.width(), sourceSize.height()};
    }
    samples.push_back(std::move(sample));
  }
  return samples;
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
      best = BestSegmentResult{
          std::clamp(candidate, 0.0, latestStart), score, measure.goodCount, measure.count, {}, {}};
    }
  }
  if (!best || best->goodFrameCount == 0) {
    return std::nullopt;
  }
  return best;
}

double eyeVisibilityScore(const QImage &image) {
  const FrameScore own = scoreAtOwnSize(image);
  return own.cropFace ? own.score : scoreEnlarged(image, {}).score;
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

std::optional<QImage> smallFaceSearchFrame(const QImage &frame) {
  const std::optional<QSize> enlarged = smallFaceSearchSize(frame.size());
  if (!enlarged) {
    return std::nullopt;
  }
  return frame.scaled(*enlarged, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::optional<QRect> smallFaceSearchWindow(QSize frame, const std::vector<QRectF> &knownFaces) {
  const std::optional<QSize> enlarged = smallFaceSearchSize(frame);
  if (!enlarged || knownFaces.empty()) {
    return std::nullopt;
  }
  // In pixels of the enlarged frame, y downwards.
  QRectF around;
  double tallest = 0;
  for (const QRectF &box : knownFaces) {
    const QRectF pixels(box.x() * enlarged->width(), (1 - box.bottom()) * enlarged->height(),
                        box.width() * enlarged->width(), box.height() * enlarged->height());
    around |= pixels;
    tallest = std::max(tallest, pixels.height());
  }
  const double margin = smallFaceWindowMarginFaceHeights * tallest;
  const QRect window = around.adjusted(-margin, -margin, margin, margin)
                           .toAlignedRect()
                           .intersected(QRect(QPoint(), *enlarged));
  if (double(window.width()) * window.height() >
      largestSmallFaceWindowShare * enlarged->width() * enlarged->height()) {
    return std::nullopt;
  }
  return window;
}

std::vector<FaceDetector::FaceReading> readSmallFaces(const QImage &frame,
                                                      const std::vector<QRectF> &knownFaces) {
  std::optional<QImage> enlarged = smallFaceSearchFrame(frame);
  if (!enlarged) {
    return {};
  }
  if (const std::optional<QRect> window = smallFaceSearchWindow(frame.size(), knownFaces)) {
    std::vector<FaceDetector::FaceReading> near =
        FaceDetector::readFaceLandmarks(*enlarged, *window);
    if (!near.empty()) {
      return near;
    }
  }
  return FaceDetector::readFaceLandmarks(*std::move(enlarged));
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
