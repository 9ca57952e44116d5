#pragma once

#include "platform/FaceObservation.h"
#include "settings/RenderSettings.h"
#include "tools/CancellationToken.h"
#include "tools/JobScheduler.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A static crop, in source pixels of the display orientation, that gives the face the wanted
// height in the output.
struct FaceCrop {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  double faceHeightRatio = 0;
  friend bool operator==(const FaceCrop &, const FaceCrop &) = default;
};

// One measured frame: the chosen face's box in the detector's normalised coordinates (fractions
// of the frame, origin at the lower-left corner, y upwards) and the frame's size in pixels.
struct DetectedFaceSample {
  QRectF rect;
  std::int64_t imageWidth = 0;
  std::int64_t imageHeight = 0;
  friend bool operator==(const DetectedFaceSample &, const DetectedFaceSample &) = default;
};

// A face measured earlier in the frame at `time` seconds of the source.
struct TimedFace {
  double time = 0;
  DetectedFaceSample face;
  friend bool operator==(const TimedFace &, const TimedFace &) = default;
};

namespace FaceCropAnalyzer {

// Measures the face over the segment [start, start + duration] of `source`, its frames side by
// side on `scheduler`, and returns the crop, or none when no usable face was found. Each frame is
// searched scaled to fit 960 x 960 first, as decoded only when no face shows there. Fails with the
// frame grabber's or detector's error, or with the cancellation error once `cancellation` is set.
std::optional<FaceCrop> detectCrop(JobScheduler &scheduler, const QString &source, double start,
                                   double duration, VideoDimensions targetDimensions,
                                   double targetFaceHeightRatio,
                                   const SharedCancellationToken &cancellation);

// The crop from faces measured earlier (the best-segment search's, over the whole source): those
// at times in the part of the segment [start, start + duration] that detectCrop samples, 8 % to
// 92 % of it. None when none of them lies there, or as cropFromMedianFace.
std::optional<FaceCrop> cropFromMeasuredFaces(const std::vector<TimedFace> &faces, double start,
                                              double duration, VideoDimensions targetDimensions,
                                              double targetFaceHeightRatio);

// The frame times measured in a segment: 3 to 9 (one per second of the segment, plus one), evenly
// from 8 % to 92 % of it, on a grid of 1/600 s.
std::vector<double> sampleTimes(double start, double duration);

// The face to measure among a frame's faces (never empty): the largest near the centre, the
// earlier one on a tie.
const FaceObservation &selectFace(const std::vector<FaceObservation> &faces);

// The middle value (the mean of the two middle values for an even count); 0 for none.
double median(std::vector<double> values);

// The crop that puts the median face of `samples` centred horizontally, at 43 % of the height from
// the top and at `targetFaceHeightRatio` of the height, in the aspect of `targetDimensions`, held
// inside the frame; none when the median face is empty or at most 4 pixels high.
std::optional<FaceCrop> cropFromMedianFace(const std::vector<DetectedFaceSample> &samples,
                                           VideoDimensions targetDimensions,
                                           double targetFaceHeightRatio);

} // namespace FaceCropAnalyzer
