#pragma once

#include "face/FaceCropAnalyzer.h"
#include "face/FaceTrackAnalyzer.h"
#include "platform/FaceDetector.h"
#include "platform/FaceObservation.h"
#include "tools/CancellationToken.h"
#include "tools/JobScheduler.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// One sampled frame: its requested time, the eye-visibility score of its best face, and whether
// that score makes it a good frame; the face a face crop measures in it, so that the crop of the
// chosen window needs no frames of its own; and the faces the face track finds in it at the size
// it was analysed at (`analysedSize`, the size the track measures at too, whether the faces were
// found there or in the frame enlarged, `searchedEnlarged`), so that the track need not detect
// them again.
struct EyeVisibilitySample {
  double time = 0;
  double score = 0;
  bool isGood = false;
  std::optional<DetectedFaceSample> face;
  std::vector<FaceSighting> trackFaces;
  QSize analysedSize;
  bool searchedEnlarged = false;
  friend bool operator==(const EyeVisibilitySample &, const EyeVisibilitySample &) = default;
};

// The window in which face and both eyes are best visible.
struct BestSegmentResult {
  double start = 0;
  double score = 0;
  std::int64_t goodFrameCount = 0;
  std::int64_t totalFrameCount = 0;
  // The face a crop measures in each sample that showed one, over the whole source (from
  // detectBestSegment), so that the crop of the window needs no frames of its own.
  std::vector<TimedFace> measuredFaces;
  // The faces the face track finds on every sample (from detectBestSegment), for the track of the
  // window.
  FaceTrackMeasurement sampledTrack;
  friend bool operator==(const BestSegmentResult &, const BestSegmentResult &) = default;
};

namespace BestSegmentAnalyzer {

// A frame scoring at least this is a good frame.
inline constexpr double goodFrameThreshold = 0.62;

// Samples `source` (of `duration` seconds), its frames side by side on `scheduler`, and returns the
// best window of `segmentLength` seconds, or none when no sampled frame is good. Fails with the
// frame grabber's or detector's error, or with the cancellation error once `cancellation` is set.
std::optional<BestSegmentResult> detectBestSegment(JobScheduler &scheduler, const QString &source,
                                                   double duration, double segmentLength,
                                                   const SharedCancellationToken &cancellation);

// Seconds between samples: 0.5 for videos of at most 60 s, 1 for longer ones up to 5 minutes,
// beyond that as many as make 300 samples.
double sampleInterval(double duration);

// The samples at 0, `interval`, 2 `interval`, ... up to `duration`, in time order. The frames are
// spread over up to `workerCount` runs on `scheduler` (1: all on the calling thread); the result
// does not depend on it. Frames without a face are searched again enlarged as eyeVisibilityScore
// does, all of them only when one of the first few so searched shows a face (see
// searchFacelessLarger). Fails like detectBestSegment.
std::vector<EyeVisibilitySample> analyzeSamples(JobScheduler &scheduler, const QString &source,
                                                double duration, double interval,
                                                const SharedCancellationToken &cancellation,
                                                int workerCount);

// The window of `segmentLength` seconds over `samples` with the most good frames, then the longest
// run of good frames, then the highest share of good frames and mean score; candidate starts every
// `interval` seconds, the earlier window on a tie. None when no window holds a good frame.
std::optional<BestSegmentResult> bestWindow(const std::vector<EyeVisibilitySample> &samples,
                                            double duration, double segmentLength, double interval,
                                            const SharedCancellationToken &cancellation);

// The best face score of one frame; 0 without a face. A frame without a face at its own size is
// searched again enlarged, for faces down to 7 % of its height. Fails with the detector's error.
double eyeVisibilityScore(const QImage &image);

// The size a frame of `frame` pixels is enlarged to when no face was found at its own size; none
// when it is not searched again.
std::optional<QSize> smallFaceSearchSize(QSize frame);

// `frame` enlarged to smallFaceSearchSize, for the search of small faces; none when it is not
// searched again.
std::optional<QImage> smallFaceSearchFrame(const QImage &frame);

// Where a frame of `frame` pixels, enlarged to smallFaceSearchSize, is searched for small faces
// when `knownFaces` were found in other frames of the same source (their boxes, fractions of the
// frame with the origin at the lower left, as the detector reports them): the pixels of the
// enlarged frame around them, widened on every side by one and a half times the tallest one's
// height. None, for a search of the whole enlarged frame, without known faces or where the window
// would be most of the frame anyway.
std::optional<QRect> smallFaceSearchWindow(QSize frame, const std::vector<QRectF> &knownFaces);

// The faces of `frame` searched enlarged for small faces, as fractions of the frame (none when it
// is not searched again): first only in smallFaceSearchWindow, in all of the enlarged frame when
// none is found there. A face that only shows outside the window while one is found inside it is
// not seen; the window holds every face found elsewhere in the source, so what is missed is one
// that turns up later and apart from them all. Fails with the detector's error.
std::vector<FaceDetector::FaceReading> readSmallFaces(const QImage &frame,
                                                      const std::vector<QRectF> &knownFaces);

// How well one face shows itself and both eyes, 0 to 1. Without two usable eyes at most 0.4.
double scoreFace(const FaceObservation &face);

} // namespace BestSegmentAnalyzer
