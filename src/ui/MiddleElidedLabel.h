#pragma once

#include <QWidget>

// Plain text on at most two lines, broken anywhere (paths have few blanks), and shortened in the
// middle with an ellipsis when it needs more, so both the start and the file name stay readable.
class MiddleElidedLabel : public QWidget {
  Q_OBJECT

public:
  explicit MiddleElidedLabel(QWidget *parent = nullptr);

  void setText(const QString &text);
  const QString &text() const { return text_; }
  // The text as drawn at the current width.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QString text_;
};
