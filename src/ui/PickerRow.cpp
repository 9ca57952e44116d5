/*
 * Lays out a title, a button and a value label on two lines and passes the button's click on as
 * the row's own signal; a click does not change the value, which the owner writes through
 * setValueText.
 */
#include "ui/PickerRow.h"

#include "ui/MiddleElidedLabel.h"
#include "ui/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PickerRow::PickerRow(const QString &title, const QString &buttonTitle, QWidget *parent)
    : QWidget(parent), value_(new MiddleElidedLabel(this)),
      button_(new QPushButton(buttonTitle, this)) {
  auto *titleLabel = new QLabel(title, this);
  applyTextStyle(value_, TextStyle::caption);
  applyTextColor(value_, secondaryTextColor(palette()));
  connect(button_, &QPushButton::clicked, this, &PickerRow::buttonClicked);

  auto *firstLine = new QHBoxLayout;
  firstLine->setContentsMargins(0, 0, 0, 0);
  firstLine->addWidget(titleLabel);
  // The stretch takes up the spare width, so the title stays at the left edge and the button at
  // the right.
  firstLine->addStretch();
  firstLine->addWidget(button_);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addLayout(firstLine);
  layout->addWidget(value_);
}

void PickerRow::setValueText(const QString &text) {
  value_->setText(text);
}

QString PickerRow::valueText() const {
  return value_->text();
}
