/*
 * Puts a label beside a combo box and reports picks by index. The combo box's own change signal is
 * forwarded unfiltered, so both setters block it while they work; otherwise showing a stored value
 * would look like an edit.
 */
#include "ui/ChoiceRow.h"

#include "ui/WheelGuard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

ChoiceRow::ChoiceRow(const QString &title, const QStringList &choices, QWidget *parent)
    : QWidget(parent), comboBox_(new QComboBox(this)) {
  auto *titleLabel = new QLabel(title, this);
  titleLabel->setBuddy(comboBox_);
  comboBox_->addItems(choices);
  comboBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  passWheelUnlessFocused(comboBox_);
  connect(comboBox_, &QComboBox::currentIndexChanged, this, &ChoiceRow::choiceEdited);

  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(titleLabel);
  layout->addStretch();
  layout->addWidget(comboBox_);
}

void ChoiceRow::setCurrentIndex(int index) {
  const QSignalBlocker blocker(comboBox_);
  comboBox_->setCurrentIndex(index);
}

void ChoiceRow::setChoices(const QStringList &choices) {
  const QSignalBlocker blocker(comboBox_);
  // Clearing and refilling leaves the first choice current, so a caller that wants another one has
  // to set the index again.
  comboBox_->clear();
  comboBox_->addItems(choices);
}
