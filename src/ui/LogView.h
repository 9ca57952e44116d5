#pragma once

#include "ui/RoundedFrame.h"

#include <QStringList>

class LogModel;
class QListView;

// The render log: one monospaced line per entry, on the text background inside a rounded frame.
// Rows are drawn only for the lines on screen, so tens of thousands of lines stay smooth. Lines
// can be selected with the mouse and copied with the copy shortcut; the view follows the last
// line whenever the number of lines changes.
class LogView : public RoundedFrame {
  Q_OBJECT

public:
  explicit LogView(QWidget *parent = nullptr);

  void resetLines(const QStringList &lines);
  void appendLines(const QStringList &lines);
  void removeFrontLines(qsizetype count);

  QListView *list() const { return list_; }
  LogModel *model() const { return model_; }

  // The selected lines in log order, one per text line.
  QString selectedText() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void followLastLine();

  LogModel *model_;
  QListView *list_;
  bool showsLastLine_ = true;
};
