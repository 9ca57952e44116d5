/*
 * Shows a fraction as a slider with a percent text beside its title. QSlider holds only integers,
 * so the three helper functions keep the fraction in hundredths and convert in both directions.
 * Moving the slider updates the text and emits the new fraction, while setting a value from code
 * does so silently.
 */
#include "ui/PercentSliderRow.h"

#include "ui/FormattedNumber.h"
#include "ui/TextStyles.h"
#include "ui/WheelGuard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

void setHundredthsRange(QSlider *slider, double minimum, double maximum) {
  // A range of 0 to 1.5 becomes 0 to 150, so a single step is 0.01 and a page step 0.05.
  slider->setRange(qRound(minimum * 100), qRound(maximum * 100));
  slider->setSingleStep(1);
  slider->setPageStep(5);
}

void setHundredthsValue(QSlider *slider, double fraction) {
  // Without the blocker, showing a value would fire valueChanged and be reported as if the user
  // had edited it.
  const QSignalBlocker blocker(slider);
  // NaN would pass through the clamp, and turning it into an int is undefined, so it is caught
  // first.
  if (!std::isfinite(fraction)) {
    slider->setValue(slider->minimum());
    return;
  }
  // Clamping happens in double, before the cast, so a huge fraction cannot overflow the int. With
  // a maximum of 150, 0.337 gives 34 and 2.0 gives 150.
  const double hundredths =
      std::clamp(std::round(fraction * 100), double(slider->minimum()), double(slider->maximum()));
  slider->setValue(static_cast<int>(hundredths));
}

double hundredthsValue(const QSlider *slider) {
  return slider->value() / 100.0;
}

PercentSliderRow::PercentSliderRow(const QString &title, double minimum, double maximum,
                                   QWidget *parent)
    : QWidget(parent), valueLabel_(new QLabel(this)), slider_(new QSlider(Qt::Horizontal, this)) {
  auto *titleLabel = new QLabel(title, this);
  applyTextColor(valueLabel_, secondaryTextColor(palette()));
  valueLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setHundredthsRange(slider_, minimum, maximum);
  passWheelUnlessFocused(slider_);
  connect(slider_, &QSlider::valueChanged, this, [this] {
    const double fraction = hundredthsValue(slider_);
    valueLabel_->setText(truncatedPercentText(fraction));
    emit valueEdited(fraction);
  });

  auto *firstLine = new QHBoxLayout;
  firstLine->setContentsMargins(0, 0, 0, 0);
  firstLine->addWidget(titleLabel);
  firstLine->addStretch();
  firstLine->addWidget(valueLabel_);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addLayout(firstLine);
  layout->addWidget(slider_);
}

void PercentSliderRow::setValue(double fraction) {
  setHundredthsValue(slider_, fraction);
  // The blocked signal also skips the handler that writes the label, so the text is set here, from
  // the given fraction and not from the slider's rounded position.
  valueLabel_->setText(truncatedPercentText(fraction));
}

QString PercentSliderRow::valueText() const {
  return valueLabel_->text();
}
