#include "ui/StepperRow.h"

#include "ui/FormattedNumber.h"
#include "ui/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

QToolButton *arrowButton(Qt::ArrowType arrow, QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setArrowType(arrow);
  button->setAutoRepeat(true);
  button->setAutoRaise(false);
  return button;
}

} // namespace

StepperRow::StepperRow(const QString &title, double minimum, double maximum, double step,
                       ValueText valueText, QWidget *parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), step_(step), value_(minimum),
      valueTextOf_(std::move(valueText)), valueLabel_(new QLabel(this)),
      down_(arrowButton(Qt::DownArrow, this)), up_(arrowButton(Qt::UpArrow, this)) {
  auto *titleLabel = new QLabel(title, this);
  applyTextColor(valueLabel_, secondaryTextColor(palette()));
  valueLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  connect(down_, &QToolButton::clicked, this, &StepperRow::stepDown);
  connect(up_, &QToolButton::clicked, this, &StepperRow::stepUp);

  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(titleLabel);
  layout->addStretch();
  layout->addWidget(valueLabel_);
  layout->addSpacing(6);
  layout->addWidget(down_);
  layout->addWidget(up_);
  layout->setSpacing(2);
  refresh();
}

void StepperRow::setValue(double value) {
  value_ = value;
  refresh();
}

QString StepperRow::valueText() const {
  return valueTextOf_(value_);
}

void StepperRow::stepUp() {
  stepBy(step_);
}

void StepperRow::stepDown() {
  stepBy(-step_);
}

void StepperRow::stepBy(double delta) {
  double stepped = std::isfinite(value_) ? value_ + delta : minimum_;
  // Repeated steps of 0.1 would otherwise collect binary noise: five steps down from 0.5 must
  // give exactly 0 (a plain concatenation), not 2.8e-17 (a crossfade of no length).
  stepped = std::round(stepped * 1e9) / 1e9;
  const double limited = std::clamp(stepped, minimum_, maximum_);
  if (limited == value_) {
    return;
  }
  value_ = limited;
  refresh();
  emit valueEdited(value_);
}

void StepperRow::refresh() {
  valueLabel_->setText(valueTextOf_(value_));
  down_->setEnabled(!(value_ <= minimum_));
  up_->setEnabled(!(value_ >= maximum_));
}

StepperRow::ValueText numberWithUnit(const QString &unit) {
  return [unit](double value) { return formattedNumber(value) + QLatin1Char(' ') + unit; };
}

StepperRow::ValueText wholeNumberWithUnit(const QString &unit) {
  return [unit](double value) {
    const QString number = QString::number(value, 'f', 0);
    return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
  };
}
