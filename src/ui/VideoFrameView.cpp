/*
 * Keeps the latest frame of a video sink as an image and paints it centred on black inside a
 * rounded outline. Each valid frame runs through showFrame(), which stores it and asks for a
 * repaint, and paintEvent() does the drawing. After clear() the view is plain black until the next
 * valid frame.
 */
#include "ui/VideoFrameView.h"

#include <QPainter>
#include <QPainterPath>
#include <QVideoFrame>
#include <QVideoSink>

VideoFrameView::VideoFrameView(double cornerRadius, QWidget *parent)
    : QWidget(parent), cornerRadius_(cornerRadius), sink_(new QVideoSink(this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  connect(sink_, &QVideoSink::videoFrameChanged, this, &VideoFrameView::showFrame);
}

void VideoFrameView::clear() {
  frame_ = QImage();
  update();
}

void VideoFrameView::showFrame(const QVideoFrame &frame) {
  // An invalid frame arrives when the player stops; the last picture stays.
  if (!frame.isValid()) {
    return;
  }
  frame_ = frame.toImage();
  update();
}

void VideoFrameView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
  // The clip is set before the black fill, so the corners outside the outline stay unpainted.
  painter.setClipPath(outline);
  painter.fillRect(rect(), Qt::black);
  if (frame_.isNull()) {
    return;
  }
  // The whole frame stays visible: 1920x1080 in a 400x400 view becomes 400x225, placed 87 pixels
  // from the top with black above and below.
  const QSize fitted = frame_.size().scaled(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                     fitted);
  painter.drawImage(target, frame_);
}
