/*
 * Measures, shortens and paints a text within the allowed number of lines at the widget's current
 * width. The height given to the layout, the shortening and the drawing share the same wrap flag
 * and font, so the space reserved matches the text drawn. The shortened form is not stored: each
 * paint works it out again.
 */
#include "ui/MiddleElidedLabel.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int maximumLines = 2;

int lineCount(const QFontMetrics &metrics, const QString &text, int width) {
  const QRect bounds =
      metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWrapAnywhere | Qt::AlignLeft, text);
  // Rounding absorbs small differences between the block height and whole line spacings: 38 pixels
  // at a spacing of 20 give 1.9, so 2 lines. An empty text still counts as 1.
  return qMax(1, qRound(double(bounds.height()) / metrics.lineSpacing()));
}

} // namespace

MiddleElidedLabel::MiddleElidedLabel(QWidget *parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void MiddleElidedLabel::setText(const QString &text) {
  if (text_ == text) {
    return;
  }
  text_ = text;
  // The height depends on the text, so the layout has to ask for it again; a repaint alone would
  // keep the old height.
  updateGeometry();
  update();
}

QString MiddleElidedLabel::shownText() const {
  const QFontMetrics metrics(font());
  const int width = qMax(1, contentsRect().width());
  if (lineCount(metrics, text_, width) <= maximumLines) {
    return text_;
  }
  // Wrapping anywhere can leave part of a line empty, so shrink until two lines really suffice.
  for (int budget = width * maximumLines; budget > 0; budget -= metrics.averageCharWidth()) {
    // At a width of 100 the budget starts at 200 and drops by one average character per round, so
    // the first fit is the longest one tried.
    const QString elided = metrics.elidedText(text_, Qt::ElideMiddle, budget);
    if (lineCount(metrics, elided, width) <= maximumLines) {
      return elided;
    }
  }
  return metrics.elidedText(text_, Qt::ElideMiddle, width);
}

QSize MiddleElidedLabel::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text_), heightForWidth(qMax(1, width()))};
}

QSize MiddleElidedLabel::minimumSizeHint() const {
  return {0, QFontMetrics(font()).lineSpacing()};
}

int MiddleElidedLabel::heightForWidth(int width) const {
  const QFontMetrics metrics(font());
  return qMin(maximumLines, lineCount(metrics, text_, qMax(1, width))) * metrics.lineSpacing();
}

void MiddleElidedLabel::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(contentsRect(), Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop,
                   shownText());
}
