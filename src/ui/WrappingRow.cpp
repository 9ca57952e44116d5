/*
 * Lays two widgets out in a box layout whose direction follows the row's width. Each change of
 * width goes from resizeEvent() to arrangeFor(), and isWrapped() reads the state back from the
 * layout, so no separate flag can disagree with it.
 */
#include "ui/WrappingRow.h"

#include <QBoxLayout>
#include <QResizeEvent>

WrappingRow::WrappingRow(QWidget *leading, QWidget *trailing, QWidget *parent)
    : QWidget(parent), leading_(leading), trailing_(trailing),
      layout_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->addWidget(leading_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  layout_->addStretch();
  layout_->addWidget(trailing_, 0, Qt::AlignRight | Qt::AlignVCenter);
  // The row can always wrap, so it never asks for the width of both parts.
  setMinimumWidth(0);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

bool WrappingRow::isWrapped() const {
  return layout_->direction() == QBoxLayout::TopToBottom;
}

void WrappingRow::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // Switching the direction changes the height the row wants; reacting to the width alone keeps
  // such height changes from starting another arrangement.
  if (event->size().width() != event->oldSize().width()) {
    arrangeFor(event->size().width());
  }
}

void WrappingRow::arrangeFor(int width) {
  // With hints of 120 and 200 and a spacing of 6, 326 pixels are needed: a width of 326 stays on
  // one line, 325 wraps.
  const int needed =
      leading_->sizeHint().width() + layout_->spacing() + trailing_->sizeHint().width();
  const auto direction = needed > width ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
  if (layout_->direction() != direction) {
    layout_->setDirection(direction);
  }
}
