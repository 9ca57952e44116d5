/*
 * Holds the latest picture and paints it centred on black inside a rounded outline.
 */
#include "ui/VideoFrameView.h"

#include <QPainter>
#include <QPainterPath>

VideoFrameView::VideoFrameView(double cornerRadius, QWidget *parent)
    : QWidget(parent), cornerRadius_(cornerRadius) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void VideoFrameView::showPicture(const QImage &picture) {
  // A null picture leaves the last one standing; clear() is the way back to plain black.
  if (picture.isNull()) {
    return;
  }
  picture_ = picture;
  update();
  emit pictureShown();
}

void VideoFrameView::clear() {
  picture_ = QImage();
  update();
}

void VideoFrameView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
  painter.setClipPath(outline);
  painter.fillRect(rect(), Qt::black);
  if (picture_.isNull()) {
    return;
  }
  // A 1920x1080 picture in a 400x400 view becomes 400x225 and starts at y = (400 - 225) / 2 = 87,
  // leaving black bars above and below.
  const QSize fitted = picture_.size().scaled(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                     fitted);
  painter.drawImage(target, picture_);
}
