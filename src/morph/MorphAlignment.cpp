/*
 * Brings photos of differing sizes onto one canvas and supplies the control points by which two of
 * them are blended. A photo is placed either by its face landmarks or by fitting the whole
 * picture, and `drawNormalized` paints it through the chosen transform. Control points are paired
 * by their position in the list, so the order (landmarks first, border last) has to be the same
 * for both images of a transition.
 */
#include "morph/MorphAlignment.h"

#include "tools/VideoProcessingError.h"

#include <QPainter>
#include <QRectF>

#include <algorithm>

namespace PhotoMorphRenderer {

namespace {

// `points` must hold at least one point, since the search starts from `front()`.
QRectF boundingBox(const std::vector<QPointF> &points) {
  double minX = points.front().x();
  double maxX = minX;
  double minY = points.front().y();
  double maxY = minY;
  for (const QPointF &point : points) {
    minX = std::min(minX, point.x());
    maxX = std::max(maxX, point.x());
    minY = std::min(minY, point.y());
    maxY = std::max(maxY, point.y());
  }
  return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

// QTransform's (m11, m12, m21, m22, dx, dy) for a uniform scale followed by a move.
QTransform scaleThenMove(double scale, QPointF offset) {
  return QTransform(scale, 0, 0, scale, offset.x(), offset.y());
}

} // namespace

QTransform faceAlignmentTransform(const std::vector<QPointF> &landmarks, VideoDimensions canvas,
                                  double targetFaceHeightRatio) {
  const auto width = static_cast<double>(canvas.width);
  const auto height = static_cast<double>(canvas.height);
  const QRectF box = boundingBox(landmarks);
  // A box 200 px tall on a canvas of height 1000 with ratio 0.4 gives scale 2. The minimum of 1 px
  // avoids a division by zero when all landmarks lie on one level.
  const double scale = targetFaceHeightRatio * height / std::max(box.height(), 1.0);
  const QPointF target(width / 2, faceCentreHeightFraction * height);
  // Scaling comes first and carries the box centre to `center * scale`, so the move is only what
  // remains to the target.
  return scaleThenMove(scale, target - box.center() * scale);
}

QTransform wholeImageFitTransform(QSize imageSize, VideoDimensions canvas) {
  const auto width = static_cast<double>(canvas.width);
  const auto height = static_cast<double>(canvas.height);
  // The smaller ratio makes both sides fit: 4000x3000 on 1920x1080 gives min(0.48, 0.36) = 0.36, a
  // picture of 1440x1080 with 240 px of black on the left and right.
  const double scale = std::min(width / imageSize.width(), height / imageSize.height());
  return scaleThenMove(scale, QPointF((width - scale * imageSize.width()) / 2,
                                      (height - scale * imageSize.height()) / 2));
}

QImage drawNormalized(const QImage &image, VideoDimensions targetSize,
                      const QTransform &transform) {
  QImage canvas(static_cast<int>(targetSize.width), static_cast<int>(targetSize.height),
                QImage::Format_ARGB32_Premultiplied);
  if (canvas.isNull()) {
    throw VideoProcessingError::invalidSettings(
        QStringLiteral("Morph-Frame konnte nicht erzeugt werden."));
  }
  // A new QImage has uninitialised pixels; without the fill they would show wherever the photo
  // does not reach.
  canvas.fill(Qt::black);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setTransform(transform);
  painter.drawImage(QPointF(0, 0), image);
  painter.end();
  return canvas;
}

std::vector<QPointF> borderPoints(VideoDimensions canvas) {
  const auto w = static_cast<double>(canvas.width);
  const auto h = static_cast<double>(canvas.height);
  return {{0, 0},     {w / 4, 0}, {w / 2, 0},     {3 * w / 4, 0}, {w, 0},         {0, h / 4},
          {w, h / 4}, {0, h / 2}, {w, h / 2},     {0, 3 * h / 4}, {w, 3 * h / 4}, {0, h},
          {w / 4, h}, {w / 2, h}, {3 * w / 4, h}, {w, h}};
}

std::vector<QPointF> morphPoints(const std::optional<std::vector<QPointF>> &landmarks,
                                 VideoDimensions targetSize) {
  std::vector<QPointF> points;
  if (landmarks) {
    const auto w = static_cast<double>(targetSize.width);
    const auto h = static_cast<double>(targetSize.height);
    for (const QPointF &landmark : *landmarks) {
      // A landmark outside the canvas is moved to its edge rather than dropped, because dropping
      // it would shift the index of every later point.
      points.emplace_back(std::clamp(landmark.x(), 0.0, w), std::clamp(landmark.y(), 0.0, h));
    }
  }
  const std::vector<QPointF> border = borderPoints(targetSize);
  points.insert(points.end(), border.begin(), border.end());
  return points;
}

MorphTransition morphTransition(const PreparedMorphImage &left, const PreparedMorphImage &right) {
  // Works on copies, so the caller's images keep their landmark points for a neighbouring
  // transition.
  MorphTransition transition{left, right};
  if (left.usedLandmarks && right.usedLandmarks) {
    return transition;
  }
  for (PreparedMorphImage *image : {&transition.left, &transition.right}) {
    image->points = borderPoints({image->image.width(), image->image.height()});
  }
  return transition;
}

} // namespace PhotoMorphRenderer
