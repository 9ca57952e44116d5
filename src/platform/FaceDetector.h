#pragma once

#include "platform/FaceObservation.h"
#include "tools/MiravelError.h"

#include <QImage>
#include <QRect>

#include <vector>

// The face detector failed (for example its model file is missing); the description is German.
class FaceDetectionError : public DescribedError {
  using DescribedError::DescribedError;
};

// Face detection over dlib: the HOG frontal face detector finds the faces, the 68-point shape
// predictor (loaded once per process on first use, shared by all threads) places their landmarks,
// and the landmarks' bounding box is the face box. Safe to call from several threads at once.
// Fails with FaceDetectionError.
namespace FaceDetector {

// The pictures are taken by value, so that a caller handing one over (a frame scaled for the
// search) does not hold it through the scan.

// Face rectangles only; no landmarks, no angles.
std::vector<FaceObservation> detectFaceRectangles(QImage image);

// Which eye regions a landmark request reports.
enum class EyeRegions {
  // Only an eye that is open and faces the camera: what "both eyes visible" needs.
  visibleOnly,
  // Both eyes whatever they do: the face's geometry, which a morph between two faces needs so
  // that the control points of every face correspond.
  always,
};

// Rectangles with landmark regions, roll and yaw.
std::vector<FaceObservation> detectFaceLandmarks(QImage image,
                                                 EyeRegions eyes = EyeRegions::visibleOnly);

// One face with its eye regions reported both ways.
struct FaceReading {
  FaceObservation visibleEyes;
  FaceObservation allEyes;
};

// The faces detectFaceLandmarks finds with either EyeRegions, from one scan: for a caller that
// needs both, at the price of one.
std::vector<FaceReading> readFaceLandmarks(QImage image);

// The faces readFaceLandmarks finds within `scannedPart` of `image` (its pixels), found as the
// scan of the whole image finds them (the same boxes and landmarks) at the cost of scanning that
// part; a face outside it is not found. The boxes are fractions of the whole image.
std::vector<FaceReading> readFaceLandmarks(QImage image, const QRect &scannedPart);

} // namespace FaceDetector
