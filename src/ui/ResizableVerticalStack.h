#pragma once

#include <QWidget>

#include <optional>

class SplitHandle;

// The pane heights of a ResizableVerticalStack for an offered height.
struct StackHeights {
  double maximumTop = 0;
  double top = 0;
  double bottom = 0;
};

// Keeps the upper pane between its minimum and the height that leaves the lower pane its
// minimum. When both minimums do not fit, both are kept and the content overflows.
StackHeights stackHeights(double offeredHeight, double wantedTopHeight, double minimumTopHeight,
                          double minimumBottomHeight);

// An upper and a lower pane with a draggable SplitHandle between them. The wanted height of the
// upper pane is clamped to the limits on every resize (and stays clamped), and dragging moves it
// within the two minimums. A pane whose content needs more room than it gets is cut off at its
// bottom edge rather than squeezed.
class ResizableVerticalStack : public QWidget {
  Q_OBJECT

public:
  ResizableVerticalStack(double topHeight, double minimumTopHeight, double minimumBottomHeight,
                         QWidget *top, QWidget *bottom, QWidget *parent = nullptr);

  double topHeight() const { return topHeight_; }
  // Makes the upper pane take `share` of the room as the stack grows and shrinks, but never less
  // than its content's minimum height while the lower pane can still give up room; the lower pane
  // thus shrinks first. Dragging the handle sets the share. Without a share the wanted height
  // stays as given or dragged.
  void setTopShare(double share);
  const std::optional<double> &topShare() const { return topShare_; }
  // The heights of the current layout.
  StackHeights heights() const;
  SplitHandle *handle() const { return handle_; }
  QWidget *bottomContent() const { return bottom_; }

  // Hands the lower content back to the caller (reparented to nothing) and forgets it.
  QWidget *takeBottomContent();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

signals:
  void topHeightChanged(double topHeight);
  void topShareChanged(double share);

protected:
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void setTopHeight(double topHeight);
  void clampToCurrentHeight();
  void dragTo(int translation);
  void layoutPanes();

  double topHeight_;
  double minimumTopHeight_;
  double minimumBottomHeight_;
  std::optional<double> dragStartHeight_;
  std::optional<double> topShare_;
  QWidget *topFrame_;
  QWidget *bottomFrame_;
  QWidget *top_;
  QWidget *bottom_;
  SplitHandle *handle_;
};
