#include "morph/MorphFaceChoice.h"

#include "face/ChildFace.h"

#include <array>

namespace PhotoMorphRenderer {

namespace {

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
  const FaceObservation &face = ChildFace::choose(faces);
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
