#pragma once

#include "platform/FaceObservation.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

// Variants of the astronaut photo, drawn from the landmarks found on the original.

// The pixel position of a point of `region` (normalised face-box coordinates) in `image`.
inline QPointF pixelOf(const QPointF &point, const QRectF &box, QSize image) {
  return {(box.x() + point.x() * box.width()) * image.width(),
          (1 - (box.y() + point.y() * box.height())) * image.height()};
}

inline QPolygonF outlineOf(const FaceLandmarkRegion &region, const QRectF &box, QSize image) {
  QPolygonF outline;
  for (const QPointF &point : region.points) {
    outline << pixelOf(point, box, image);
  }
  return outline;
}

// The eye drawn shut: its outline filled with the skin below it, a dark lash line through it.
inline void paintEyeShut(QImage &image, const FaceLandmarkRegion &eye, const QRectF &box) {
  const QPolygonF outline = outlineOf(eye, box, image.size());
  const QRectF bounds = outline.boundingRect();
  const QColor skin = image.pixelColor(bounds.center().toPoint() + QPoint(0, 3 * bounds.height()));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(skin);
  painter.drawEllipse(bounds.adjusted(-3, -3, 3, 3));
  painter.setPen(QPen(QColor(60, 40, 30), 2));
  painter.drawLine(outline.at(0), outline.at(3));
}

// A black bar across both eyes, as on a censored photo.
inline QImage withBarAcrossEyes(const QImage &image, const FaceObservation &face) {
  const QRectF eyes =
      outlineOf(*face.landmarks->leftEye, face.boundingBox, image.size())
          .boundingRect()
          .united(
              outlineOf(*face.landmarks->rightEye, face.boundingBox, image.size()).boundingRect());
  QImage result = image.copy();
  QPainter painter(&result);
  painter.fillRect(eyes.adjusted(-6, -4, 6, 4), Qt::black);
  return result;
}
