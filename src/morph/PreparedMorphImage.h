#pragma once

#include <QImage>
#include <QPointF>

#include <vector>

// One source image made ready for morphing: drawn onto the canvas with the face in its common
// place and size, and the control points the mesh is built from.
struct PreparedMorphImage {
  // Canvas-sized, premultiplied ARGB, opaque black wherever the source does not reach.
  QImage image;
  // Canvas pixels, origin top-left: the moved landmarks first, then the 16 border points.
  std::vector<QPointF> points;
  // Whether the image was aligned by its face landmarks rather than fitted whole.
  bool usedLandmarks = false;
};
