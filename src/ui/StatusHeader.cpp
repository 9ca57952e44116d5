#include "ui/StatusHeader.h"

#include "ui/FormattedNumber.h"
#include "ui/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

StatusHeader::StatusHeader(QWidget *parent)
    : QWidget(parent), percent_(new QLabel(this)), progressText_(new QLabel(this)),
      warning_(new QLabel(this)) {
  auto *title = new QLabel(QStringLiteral("Render-Status"), this);
  applyTextStyle(title, TextStyle::secondLevelTitle);
  applyTextStyle(percent_, TextStyle::headline);
  applyTextColor(percent_, secondaryTextColor(palette()));
  percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  applyTextColor(progressText_, secondaryTextColor(palette()));
  progressText_->setTextFormat(Qt::PlainText);
  progressText_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  applyTextStyle(warning_, TextStyle::callout);
  applyTextColor(warning_, warningOrange());
  warning_->setWordWrap(true);
  warning_->setTextFormat(Qt::PlainText);
  warning_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A warning that is present but empty still takes its line.
  warning_->setMinimumHeight(warning_->fontMetrics().lineSpacing());
  warning_->hide();

  auto *titleRow = new QHBoxLayout;
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->addWidget(title);
  titleRow->addStretch();
  titleRow->addWidget(percent_);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addLayout(titleRow);
  layout->addWidget(progressText_);
  layout->addWidget(warning_);

  setProgress(0);
}

void StatusHeader::setProgress(double fraction) {
  percent_->setText(truncatedPercentText(fraction));
}

void StatusHeader::setProgressText(const QString &text) {
  progressText_->setText(text);
}

void StatusHeader::setWarningText(const std::optional<QString> &text) {
  warning_->setText(text.value_or(QString()));
  warning_->setVisible(text.has_value());
}
