/*
 * Paints the divider and turns a left-button drag into signals. It moves nothing itself: a press
 * stores the origin, moves report the distance from it, and the release ends the drag.
 */
#include "ui/SplitHandle.h"

#include "ui/TextStyles.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

SplitHandle::SplitHandle(QWidget *parent) : QWidget(parent) {
  setFixedHeight(height);
  setMouseTracking(true);
  setCursor(Qt::SizeVerCursor);
  setToolTip(
      QStringLiteral("Ziehen, um Clip-Nachbearbeitung und Log größer oder kleiner zu machen."));
  setAttribute(Qt::WA_Hover);
}

void SplitHandle::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = rect();
  painter.fillRect(area, palette().color(QPalette::Window));

  QColor grip = separatorColor(palette());
  if (isHovering_) {
    grip = accentColor(palette());
    grip.setAlphaF(0.75);
  }
  // Centres the grip in both directions: at a width of 400 it starts at x = 158 and y = 4.5.
  const QRectF gripRect((area.width() - gripWidth) / 2.0, (area.height() - gripHeight) / 2.0,
                        gripWidth, gripHeight);
  QPainterPath gripPath;
  gripPath.addRoundedRect(gripRect, 3, 3);
  painter.fillPath(gripPath, grip);

  QColor hairline = separatorColor(palette());
  // Scales the colour's own alpha instead of replacing it, so 0.5 becomes 0.225.
  hairline.setAlphaF(hairline.alphaF() * 0.45);
  painter.fillRect(QRectF(0, 0, area.width(), 1), hairline);
  painter.fillRect(QRectF(0, area.height() - 1, area.width(), 1), hairline);
}

void SplitHandle::enterEvent(QEnterEvent *event) {
  isHovering_ = true;
  update();
  QWidget::enterEvent(event);
}

void SplitHandle::leaveEvent(QEvent *event) {
  isHovering_ = false;
  update();
  QWidget::leaveEvent(event);
}

void SplitHandle::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  isDragging_ = true;
  dragOriginY_ = event->globalPosition().y();
  event->accept();
}

void SplitHandle::mouseMoveEvent(QMouseEvent *event) {
  if (!isDragging_) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  // The total since the press, not the step since the last move: pressed at 500, a pointer at 512
  // reports 12 and one at 490 reports -10.
  emit dragChanged(qRound(event->globalPosition().y() - dragOriginY_));
  event->accept();
}

void SplitHandle::mouseReleaseEvent(QMouseEvent *event) {
  // Releasing another button leaves the drag running. A plain click also ends here, so `dragEnded`
  // can come without any `dragChanged`.
  if (!isDragging_ || event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  isDragging_ = false;
  emit dragEnded();
  event->accept();
}
