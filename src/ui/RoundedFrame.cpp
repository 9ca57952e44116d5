/*
 * Paints a filled rounded rectangle with a thin border, taking both colours from the palette at
 * each paint.
 */
#include "ui/RoundedFrame.h"

#include "ui/TextStyles.h"

#include <QPainter>
#include <QPainterPath>

RoundedFrame::RoundedFrame(QPalette::ColorRole background, double cornerRadius, QWidget *parent)
    : QWidget(parent), background_(background), cornerRadius_(cornerRadius) {}

void RoundedFrame::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  // The half-pixel inset centres the one-pixel pen on the outermost pixels; otherwise half the
  // line would fall outside the widget.
  outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius_,
                         cornerRadius_);
  painter.fillPath(outline, palette().color(background_));
  painter.setPen(QPen(separatorColor(palette()), 1));
  painter.drawPath(outline);
}
