#pragma once

#include <QWidget>

// The divider between the two panes of a ResizableVerticalStack: a grip centred between two
// hairlines, in the accent colour while the pointer is over it. Shows the up-down resize cursor.
class SplitHandle : public QWidget {
  Q_OBJECT

public:
  static constexpr int height = 14;
  static constexpr int gripWidth = 84;
  static constexpr int gripHeight = 5;

  explicit SplitHandle(QWidget *parent = nullptr);

  bool isHovering() const { return isHovering_; }

signals:
  // The pointer moved with the button held; `translation` is the vertical distance from where
  // the drag began (positive downwards).
  void dragChanged(int translation);
  void dragEnded();

protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  bool isHovering_ = false;
  bool isDragging_ = false;
  // Global coordinates, because the handle itself moves while it is dragged.
  double dragOriginY_ = 0;
};
