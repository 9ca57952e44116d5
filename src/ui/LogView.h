#pragma once

#include "ui/RoundedFrame.h"

#include <QStringList>

class QCheckBox;
class QPlainTextEdit;

// The render log in a monospaced text view on the text background inside a rounded frame. Long
// lines wrap; any part of the log, or all of it, can be selected and copied. By default it shows
// the program's own lines; "Details" adds the output of ffmpeg and ffprobe. The view follows the
// last line while the user has not scrolled away from it.
class LogView : public RoundedFrame {
  Q_OBJECT

public:
  explicit LogView(QWidget *parent = nullptr);

  void resetLines(const QStringList &lines);
  void appendLines(const QStringList &lines);
  void removeFrontLines(qsizetype count);

  // Every line of the log, shown or folded away.
  const QStringList &lines() const { return lines_; }
  // The lines the view shows now, in order.
  QStringList shownLines() const;
  void setDetailsShown(bool shown);

  QPlainTextEdit *text() const { return text_; }
  QCheckBox *detailsToggle() const { return details_; }

private:
  bool shows(const QString &line) const;
  void rebuild();
  // Runs `change` on the text and then keeps the last line in sight if the view follows it.
  template <typename Change> void changeText(Change change);

  QStringList lines_;
  QPlainTextEdit *text_;
  QCheckBox *details_;
  // Whether the view stays on the last line; only the user's own scrolling changes it.
  bool followsLastLine_ = true;
  // Set while the view changes its own text, whose scrolling is no choice of the user's.
  bool changingText_ = false;
};
