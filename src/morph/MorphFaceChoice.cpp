#include "morph/MorphFaceChoice.h"

#include <array>
#include <cmath>

namespace PhotoMorphRenderer {

namespace {

// A centred face beats a slightly larger one at the edge of the picture.
constexpr double centreDistanceWeight = 0.08;

double mainFaceScore(const FaceObservation &face) {
  const QRectF &box = face.boundingBox;
  const QPointF centre = box.center();
  return box.width() * box.height() -
         centreDistanceWeight * std::hypot(centre.x() - 0.5, centre.y() - 0.5);
}

const FaceObservation &mainFace(const std::vector<FaceObservation> &faces) {
  const FaceObservation *best = &faces.front();
  double bestScore = mainFaceScore(*best);
  for (const FaceObservation &face : faces) {
    const double score = mainFaceScore(face);
    if (score > bestScore) {
      best = &face;
      bestScore = score;
    }
  }
  return *best;
}

// The order in which regions are collected; every image must use the same one so that the control
// points of two faces correspond.
std::array<const std::optional<FaceLandmarkRegion> *, 10>
regionsInOrder(const FaceLandmarks &marks) {
  return {&marks.faceContour,  &marks.leftEye,   &marks.rightEye,  &marks.leftEyebrow,
          &marks.rightEyebrow, &marks.nose,      &marks.noseCrest, &marks.outerLips,
          &marks.innerLips,    &marks.medianLine};
}

} // namespace

std::optional<std::vector<QPointF>>
mainFaceLandmarkPoints(const std::vector<FaceObservation> &faces, QSize imageSize) {
  if (faces.empty()) {
    return std::nullopt;
  }
  const FaceObservation &face = mainFace(faces);
  if (!face.landmarks) {
    return std::nullopt;
  }
  // Box and landmarks count y upwards from the bottom edge; the canvas counts it downwards.
  const QRectF &box = face.boundingBox;
  const double width = imageSize.width();
  const double height = imageSize.height();
  std::vector<QPointF> points;
  for (const std::optional<FaceLandmarkRegion> *region : regionsInOrder(*face.landmarks)) {
    if (!*region) {
      continue;
    }
    for (const QPointF &point : (*region)->points) {
      points.emplace_back((box.x() + point.x() * box.width()) * width,
                          (1 - (box.y() + point.y() * box.height())) * height);
    }
  }
  if (points.size() < minimumLandmarkPoints) {
    return std::nullopt;
  }
  return points;
}

} // namespace PhotoMorphRenderer
