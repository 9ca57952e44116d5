#pragma once

#include <QWidget>

#include <optional>

class QLabel;

// The top of the right pane: the title with the progress as a whole percentage, the progress
// text, and the warning in orange when there is one (wrapped onto as many lines as it needs).
class StatusHeader : public QWidget {
  Q_OBJECT

public:
  explicit StatusHeader(QWidget *parent = nullptr);

  void setProgress(double fraction);
  void setProgressText(const QString &text);
  void setWarningText(const std::optional<QString> &text);

  QLabel *percentLabel() const { return percent_; }
  QLabel *progressTextLabel() const { return progressText_; }
  QLabel *warningLabel() const { return warning_; }

private:
  QLabel *percent_;
  QLabel *progressText_;
  QLabel *warning_;
};
