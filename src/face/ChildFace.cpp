#include "face/ChildFace.h"

#include <cmath>

namespace ChildFace {

namespace {

// Large enough that a face twice the area of a centred one loses once it sits at the picture's
// edge, small enough that a face more than twice the area wins from a third of the way out.
constexpr double centreDistanceWeight = 0.12;

} // namespace

double score(const QRectF &normalisedBox) {
  const QPointF centre = normalisedBox.center();
  return normalisedBox.width() * normalisedBox.height() -
         centreDistanceWeight * std::hypot(centre.x() - 0.5, centre.y() - 0.5);
}

const FaceObservation &choose(const std::vector<FaceObservation> &faces) {
  const FaceObservation *chosen = &faces.front();
  double chosenScore = score(chosen->boundingBox);
  for (const FaceObservation &face : faces) {
    const double candidate = score(face.boundingBox);
    if (candidate > chosenScore) {
      chosen = &face;
      chosenScore = candidate;
    }
  }
  return *chosen;
}

} // namespace ChildFace
