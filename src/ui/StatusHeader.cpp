/*
 * Shows how a render is going: percentage, progress text, time left, a warning and, at the end,
 * the finished film with its two buttons. The constructor builds all rows once and hides the
 * optional ones; afterwards each setter updates its own part independently, so they can be called
 * in any order. For the optional parts a missing value hides the part, and nothing is hidden by a
 * timer or by progress reaching its end.
 */
#include "ui/StatusHeader.h"

#include "ui/FormattedNumber.h"
#include "ui/MiddleElidedLabel.h"
#include "ui/TextStyles.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

StatusHeader::StatusHeader(QWidget *parent)
    : QWidget(parent), percent_(new QLabel(this)), progressText_(new QLabel(this)),
      timeLeft_(new QLabel(this)), warning_(new QLabel(this)), filmRow_(new QWidget(this)),
      film_(new MiddleElidedLabel),
      reveal_(new QPushButton(QStringLiteral("Im Dateimanager anzeigen"))),
      play_(new QPushButton(QStringLiteral("Abspielen"))) {
  auto *title = new QLabel(QStringLiteral("Render-Status"), this);
  applyTextStyle(title, TextStyle::secondLevelTitle);
  applyTextStyle(percent_, TextStyle::headline);
  applyTextColor(percent_, secondaryTextColor(palette()));
  percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  applyTextColor(progressText_, secondaryTextColor(palette()));
  // Plain text keeps Qt from reading markup into a message: something like `<b>` appears as typed.
  progressText_->setTextFormat(Qt::PlainText);
  progressText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  applyTextColor(timeLeft_, secondaryTextColor(palette()));
  timeLeft_->hide();

  applyTextStyle(warning_, TextStyle::callout);
  applyTextColor(warning_, warningOrange());
  warning_->setWordWrap(true);
  warning_->setTextFormat(Qt::PlainText);
  warning_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A warning that is present but empty still takes its line.
  warning_->setMinimumHeight(warning_->fontMetrics().lineSpacing());
  warning_->hide();

  reveal_->setToolTip(QStringLiteral("Zeigt die fertige Output-Datei im Dateimanager an."));
  play_->setToolTip(QStringLiteral("Spielt den fertigen Film mit dem Standard-Videoplayer ab."));
  connect(reveal_, &QPushButton::clicked, this, &StatusHeader::revealRequested);
  connect(play_, &QPushButton::clicked, this, &StatusHeader::playRequested);
  auto *filmTitle = new QLabel(QStringLiteral("Film:"));
  applyTextStyle(filmTitle, TextStyle::headline);
  // Title, path and buttons share one container, so a single `setVisible` shows or hides the whole
  // film row.
  auto *filmLayout = new QHBoxLayout(filmRow_);
  filmLayout->setContentsMargins(0, 0, 0, 0);
  filmLayout->addWidget(filmTitle);
  // The path takes the spare width, which leaves the buttons at the right edge.
  filmLayout->addWidget(film_, 1);
  filmLayout->addWidget(reveal_);
  filmLayout->addWidget(play_);
  filmRow_->hide();

  auto *titleRow = new QHBoxLayout;
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->addWidget(title);
  // Pushes the time left and the percentage to the right edge, whether or not the time is visible.
  titleRow->addStretch();
  titleRow->addWidget(timeLeft_);
  titleRow->addWidget(percent_);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addLayout(titleRow);
  layout->addWidget(progressText_);
  layout->addWidget(filmRow_);
  layout->addWidget(warning_);

  // Gives the percentage a text before the first progress report arrives.
  setProgress(0);
}

void StatusHeader::setProgress(double fraction) {
  percent_->setText(truncatedPercentText(fraction));
}

void StatusHeader::setProgressText(const QString &text) {
  progressText_->setText(text);
}

// Having a value decides visibility, not its content: an empty string still shows the label, while
// `std::nullopt` clears and hides it.
void StatusHeader::setTimeLeft(const std::optional<QString> &text) {
  timeLeft_->setText(text.value_or(QString()));
  timeLeft_->setVisible(text.has_value());
}

void StatusHeader::setWarningText(const std::optional<QString> &text) {
  warning_->setText(text.value_or(QString()));
  warning_->setVisible(text.has_value());
}

// The path is shown with the platform's separators, so on Windows `C:/Filme/a.mp4` reads
// `C:\Filme\a.mp4`. `std::nullopt` clears the path and hides the row together with its buttons, as
// needed when an earlier film no longer applies.
void StatusHeader::setFinishedFilm(const std::optional<QString> &filePath) {
  film_->setText(filePath ? QDir::toNativeSeparators(*filePath) : QString());
  film_->setToolTip(film_->text());
  filmRow_->setVisible(filePath.has_value());
}
