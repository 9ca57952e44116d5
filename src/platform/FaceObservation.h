#pragma once

#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

// One landmark region: its points in normalised face-box coordinates (0..1 across the bounding
// box, origin bottom-left, y upwards), in the detector's order.
struct FaceLandmarkRegion {
  std::vector<QPointF> points;
  std::size_t pointCount() const { return points.size(); }
};

// The named regions a detector may supply. A region the detector cannot supply stays absent; an
// eye region is present only while that eye is visible (open and not turned away).
struct FaceLandmarks {
  std::optional<FaceLandmarkRegion> faceContour;
  std::optional<FaceLandmarkRegion> leftEye;
  std::optional<FaceLandmarkRegion> rightEye;
  std::optional<FaceLandmarkRegion> leftEyebrow;
  std::optional<FaceLandmarkRegion> rightEyebrow;
  std::optional<FaceLandmarkRegion> nose;
  std::optional<FaceLandmarkRegion> noseCrest;
  std::optional<FaceLandmarkRegion> outerLips;
  std::optional<FaceLandmarkRegion> innerLips;
  std::optional<FaceLandmarkRegion> medianLine;
};

// One detected face. `boundingBox` is normalised to the image (fractions 0..1 of width and height,
// origin at the lower-left corner, y growing upwards). Angles in radians.
struct FaceObservation {
  QRectF boundingBox;
  std::optional<FaceLandmarks> landmarks;
  std::optional<double> yaw;
  std::optional<double> roll;
  std::optional<double> faceCaptureQuality;
};
