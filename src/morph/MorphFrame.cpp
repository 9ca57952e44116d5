#include "morph/MorphFrame.h"

#include "job/AtomicFile.h"
#include "tools/FileNames.h"
#include "tools/VideoProcessingError.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace PhotoMorphRenderer {

namespace {

// Layers fainter than this are not worth painting.
constexpr double blendThreshold = 0.001;
// Qt maps this PNG quality to zlib level 1: frames are temporary and are read back once by the
// encoder, and the default level takes about four times as long for some 15 % smaller files.
constexpr int pngQualityForFastCompression = 80;

// The part of the image a triangle samples: its bounding box with a margin for the neighbours that
// smooth sampling blends in. Drawing only this part instead of the whole image gives the same
// pixels inside the clip, for a fraction of the work.
QRectF sourceArea(const std::array<QPointF, 3> &triangle, const QRect &imageRect) {
  constexpr double samplingMarginPixels = 2;
  const double left = std::min({triangle[0].x(), triangle[1].x(), triangle[2].x()});
  const double right = std::max({triangle[0].x(), triangle[1].x(), triangle[2].x()});
  const double top = std::min({triangle[0].y(), triangle[1].y(), triangle[2].y()});
  const double bottom = std::max({triangle[0].y(), triangle[1].y(), triangle[2].y()});
  const QRect area(QPoint(static_cast<int>(std::floor(left - samplingMarginPixels)),
                          static_cast<int>(std::floor(top - samplingMarginPixels))),
                   QPoint(static_cast<int>(std::ceil(right + samplingMarginPixels)),
                          static_cast<int>(std::ceil(bottom + samplingMarginPixels))));
  return QRectF(area.intersected(imageRect));
}

std::array<QPointF, 3> corners(const std::vector<QPointF> &points, const MorphTriangle &triangle) {
  return {points[static_cast<std::size_t>(triangle.a)],
          points[static_cast<std::size_t>(triangle.b)],
          points[static_cast<std::size_t>(triangle.c)]};
}

// Paints `image` warped from its own triangle `source` onto `destination`. The clip is not
// antialiased on purpose: an antialiased edge is painted half by each of two neighbouring
// triangles, and two half-transparent layers over black leave a dark seam along every edge. A hard
// edge gives each pixel to exactly one triangle.
void paintWarpedTriangle(QPainter &painter, const QImage &image,
                         const std::array<QPointF, 3> &source,
                         const std::array<QPointF, 3> &destination, double opacity) {
  if (opacity <= blendThreshold) {
    return;
  }
  const std::optional<QTransform> warp = affineTransform(source, destination);
  if (!warp) {
    return;
  }
  QPainterPath clip;
  clip.setFillRule(Qt::WindingFill);
  clip.moveTo(destination[0]);
  clip.lineTo(destination[1]);
  clip.lineTo(destination[2]);
  clip.closeSubpath();

  painter.save();
  painter.setClipPath(clip);
  painter.setOpacity(opacity);
  painter.setTransform(*warp);
  const QRectF covered = sourceArea(source, image.rect());
  painter.drawImage(covered, image, covered);
  painter.restore();
}

} // namespace

QImage renderMorphFrame(const PreparedMorphImage &left, const PreparedMorphImage &right,
                        const std::vector<MorphTriangle> &triangles, double t) {
  QImage canvas(left.image.size(), QImage::Format_ARGB32_Premultiplied);
  if (canvas.isNull()) {
    throw VideoProcessingError::invalidSettings(
        QStringLiteral("Morph-Frame konnte nicht erzeugt werden."));
  }
  canvas.fill(Qt::black);

  const std::size_t shared = std::min(left.points.size(), right.points.size());
  std::vector<QPointF> moved(shared);
  for (std::size_t i = 0; i < shared; ++i) {
    moved[i] = left.points[i] + (right.points[i] - left.points[i]) * t;
  }

  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  for (const MorphTriangle &triangle : triangles) {
    if (static_cast<std::size_t>(triangle.c) >= shared ||
        static_cast<std::size_t>(triangle.b) >= shared ||
        static_cast<std::size_t>(triangle.a) >= shared) {
      continue;
    }
    const std::array<QPointF, 3> destination = corners(moved, triangle);
    paintWarpedTriangle(painter, left.image, corners(left.points, triangle), destination, 1);
    paintWarpedTriangle(painter, right.image, corners(right.points, triangle), destination, t);
  }
  painter.end();
  return canvas;
}

void writePNG(const QImage &image, const QString &path, const QString &stepName) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  writer.setQuality(pngQualityForFastCompression);
  // Frames are composited over black and opaque: without the alpha channel the files are smaller
  // and quicker to write.
  if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) {
    throw VideoProcessingError::invalidSettings(
        QStringLiteral("PNG konnte nicht finalisiert werden: ") + fileName(path));
  }
  // Frames are read back once by the encoder right away: they need not wait for the disk.
  writeFileAtomically(path, bytes, stepName, Durability::handedToSystem);
}

} // namespace PhotoMorphRenderer
