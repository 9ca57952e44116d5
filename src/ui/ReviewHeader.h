#pragma once

#include <QWidget>

#include <vector>

// The review's header: a title on the left and its buttons on the right. When the row is too
// narrow for all of them, the buttons that do not fit move onto further lines, still right-aligned,
// so that no button is ever cut off or squeezed. Buttons can be added one after another.
class ReviewHeader : public QWidget {
  Q_OBJECT

public:
  explicit ReviewHeader(QWidget *title, QWidget *parent = nullptr);

  void addButton(QWidget *button);
  // How many lines the header takes at its current width.
  int lineCount() const;

  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool event(QEvent *event) override;

private:
  struct Line {
    std::vector<QWidget *> items;
    int height = 0;
  };
  std::vector<Line> linesFor(int width) const;
  void arrange();

  QWidget *title_;
  std::vector<QWidget *> buttons_;
};
