#pragma once

#include <QWidget>

#include <optional>

class MiddleElidedLabel;
class QLabel;
class QPushButton;

// The top of the right pane: the title with the estimated time left and the progress as a whole
// percentage, the progress
// text, after a finished render the film with buttons that show it in the file manager and play
// it, and the warning in orange when there is one (wrapped onto as many lines as it needs).
class StatusHeader : public QWidget {
  Q_OBJECT

public:
  explicit StatusHeader(QWidget *parent = nullptr);

  void setProgress(double fraction);
  void setProgressText(const QString &text);
  // None hides the estimate.
  void setTimeLeft(const std::optional<QString> &text);
  void setWarningText(const std::optional<QString> &text);
  // The finished film, or none while there is no finished output.
  void setFinishedFilm(const std::optional<QString> &filePath);

  QLabel *percentLabel() const { return percent_; }
  QLabel *progressTextLabel() const { return progressText_; }
  QLabel *timeLeftLabel() const { return timeLeft_; }
  QLabel *warningLabel() const { return warning_; }
  QWidget *filmRow() const { return filmRow_; }
  MiddleElidedLabel *filmLabel() const { return film_; }
  QPushButton *revealButton() const { return reveal_; }
  QPushButton *playButton() const { return play_; }

signals:
  void revealRequested();
  void playRequested();

private:
  QLabel *percent_;
  QLabel *progressText_;
  QLabel *timeLeft_;
  QLabel *warning_;
  QWidget *filmRow_;
  MiddleElidedLabel *film_;
  QPushButton *reveal_;
  QPushButton *play_;
};
