#pragma once

#include "morph/PreparedMorphImage.h"
#include "settings/RenderSettings.h"

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QTransform>

#include <optional>
#include <vector>

namespace PhotoMorphRenderer {

// Where the centre of every face lands, as a fraction of the canvas height from the top.
inline constexpr double faceCentreHeightFraction = 0.43;

// Moves and scales so that the bounding box of `landmarks` (source pixels) is centred
// horizontally, has its centre at 43 % of the canvas height and is `targetFaceHeightRatio` of the
// canvas height tall.
QTransform faceAlignmentTransform(const std::vector<QPointF> &landmarks, VideoDimensions canvas,
                                  double targetFaceHeightRatio);

// Fits a whole image of `imageSize` into the canvas, centred, keeping its aspect ratio.
QTransform wholeImageFitTransform(QSize imageSize, VideoDimensions canvas);

// A canvas of `targetSize` filled with opaque black with `image` drawn on it through `transform`.
// Fails with VideoProcessingError (invalid settings) when the canvas cannot be made.
QImage drawNormalized(const QImage &image, VideoDimensions targetSize, const QTransform &transform);

// The 16 fixed points on the canvas border: corners, quarters and middles, in mesh order.
std::vector<QPointF> borderPoints(VideoDimensions canvas);

// The control points of an image: its landmarks (canvas pixels) clamped into the canvas, then the
// border points. Without landmarks, the border points alone.
std::vector<QPointF> morphPoints(const std::optional<std::vector<QPointF>> &landmarks,
                                 VideoDimensions targetSize);

// The two images of one transition with the control points their frames pair: their own when
// both were aligned by their faces; otherwise only their border points, so that no face is paired
// with the border of a photo without one and the transition is a clean cross-dissolve of the two
// fitted photos.
struct MorphTransition {
  PreparedMorphImage left;
  PreparedMorphImage right;
};
MorphTransition morphTransition(const PreparedMorphImage &left, const PreparedMorphImage &right);

} // namespace PhotoMorphRenderer
