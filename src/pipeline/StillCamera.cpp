/*
 * Builds the cameras that frame a still, one fixed or a list that slowly zooms.
 */
#include "pipeline/StillCamera.h"

#include <algorithm>

namespace StillCamera {

CameraFrame fittedCamera(const QRectF &region, QSize outputSize) {
  CameraFrame camera;
  camera.sourceAnchor = region.center();
  camera.outputAnchor = QPointF(outputSize.width() / 2.0, outputSize.height() / 2.0);
  // The smaller ratio keeps the whole region visible; the floor of 1 avoids dividing by zero.
  camera.scale = std::min(outputSize.width() / std::max(region.width(), 1.0),
                          outputSize.height() / std::max(region.height(), 1.0));
  return camera;
}

std::vector<CameraFrame> zoomedTowards(std::vector<CameraFrame> cameras, QPointF towards) {
  if (cameras.empty()) {
    return cameras;
  }
  const std::size_t last = cameras.size() - 1;
  for (std::size_t frame = 0; frame < cameras.size(); ++frame) {
    CameraFrame &camera = cameras[frame];
    // Must be read before the anchors and scale below change.
    const QPointF held = CameraPath::sourceToOutput(camera).inverted().map(towards);
    const double progress = last == 0 ? 0 : double(frame) / double(last);
    // Halfway, eased is 0.5 and the scale 1.04 times its own; a single camera stays unzoomed.
    const double eased = progress * progress * (3 - 2 * progress);
    camera.sourceAnchor = held;
    camera.outputAnchor = towards;
    camera.scale *= 1 + zoomGrowth * eased;
  }
  return cameras;
}

} // namespace StillCamera
