/*
 * Places two panes and the drag handle between them by hand, without a Qt layout. stackHeights
 * turns an offered height and a wanted upper height into pane heights; resizing, showing, dragging
 * and setting a share clamp topHeight_ with it and then let layoutPanes set the geometries. Once a
 * share is set, each clamp starts from the share instead of the last height.
 */
#include "ui/ResizableVerticalStack.h"

#include "ui/SplitHandle.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

StackHeights stackHeights(double offeredHeight, double wantedTopHeight, double minimumTopHeight,
                          double minimumBottomHeight) {
  const double available = std::max(offeredHeight - SplitHandle::height, 0.0);
  StackHeights heights;
  // With 500 available, minimums of 100 and 150 and 400 wanted, the upper pane is capped at 350
  // and the lower one gets 150. With 200 available the cap is max(100, 50) = 100 and the lower
  // pane still gets 150, so the two overflow by 50.
  heights.maximumTop = std::max(minimumTopHeight, available - minimumBottomHeight);
  heights.top = std::min(heights.maximumTop, std::max(minimumTopHeight, wantedTopHeight));
  heights.bottom = std::max(minimumBottomHeight, available - heights.top);
  return heights;
}

ResizableVerticalStack::ResizableVerticalStack(double topHeight, double minimumTopHeight,
                                               double minimumBottomHeight, QWidget *top,
                                               QWidget *bottom, QWidget *parent)
    : QWidget(parent), topHeight_(topHeight), minimumTopHeight_(minimumTopHeight),
      minimumBottomHeight_(minimumBottomHeight), topFrame_(new QWidget(this)),
      bottomFrame_(new QWidget(this)), top_(top), bottom_(bottom), handle_(new SplitHandle(this)) {
  // Both contents must be non-null here. A child widget is clipped to its parent, which is how the
  // frames cut off content that is taller than its pane.
  top_->setParent(topFrame_);
  bottom_->setParent(bottomFrame_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  connect(handle_, &SplitHandle::dragChanged, this, &ResizableVerticalStack::dragTo);
  connect(handle_, &SplitHandle::dragEnded, this, [this] { dragStartHeight_.reset(); });
}

StackHeights ResizableVerticalStack::heights() const {
  return stackHeights(height(), topHeight_, minimumTopHeight_, minimumBottomHeight_);
}

// The content leaves without a parent, so the caller has to own it from then on. A second call
// returns null, and layoutPanes skips the missing content.
QWidget *ResizableVerticalStack::takeBottomContent() {
  QWidget *content = bottom_;
  bottom_ = nullptr;
  if (content) {
    content->setParent(nullptr);
  }
  return content;
}

QSize ResizableVerticalStack::sizeHint() const {
  return {400, static_cast<int>(
                   std::ceil(minimumTopHeight_ + SplitHandle::height + minimumBottomHeight_))};
}

// The stack takes whatever height it is given; when that is too little the panes overflow
// instead of pushing the window larger.
QSize ResizableVerticalStack::minimumSizeHint() const {
  return {0, 0};
}

void ResizableVerticalStack::resizeEvent(QResizeEvent *event) {
  // A change of width alone leaves the wanted height as it is, but the panes below still need the
  // new width.
  if (event->size().height() != event->oldSize().height()) {
    clampToCurrentHeight();
  }
  layoutPanes();
}

void ResizableVerticalStack::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  clampToCurrentHeight();
  layoutPanes();
}

void ResizableVerticalStack::setTopHeight(double topHeight) {
  // Clamping runs often and mostly yields the same height; the signal goes out only for a real
  // change.
  if (topHeight_ == topHeight) {
    return;
  }
  topHeight_ = topHeight;
  emit topHeightChanged(topHeight_);
}

void ResizableVerticalStack::setTopShare(double share) {
  topShare_ = std::clamp(share, 0.0, 1.0);
  clampToCurrentHeight();
  layoutPanes();
}

void ResizableVerticalStack::clampToCurrentHeight() {
  if (topShare_) {
    // With 400 available, a share of 0.25 wants 100, but content that needs 160 raises that to
    // 160. The share itself is not touched, so the pane returns to its proportion when the stack
    // grows again.
    const double available = std::max(height() - SplitHandle::height, 0);
    const double needed = top_ ? top_->minimumSizeHint().height() : 0;
    setTopHeight(stackHeights(height(), std::max(needed, *topShare_ * available), minimumTopHeight_,
                              minimumBottomHeight_)
                     .top);
    return;
  }
  setTopHeight(heights().top);
}

void ResizableVerticalStack::dragTo(int translation) {
  const StackHeights current = heights();
  // The translation is added to the height at the start of the drag, not to the last one: from
  // 200, translations of 10 and then 25 give 210 and 225.
  if (!dragStartHeight_) {
    dragStartHeight_ = current.top;
  }
  setTopHeight(
      std::min(current.maximumTop, std::max(minimumTopHeight_, *dragStartHeight_ + translation)));
  const double available = height() - SplitHandle::height;
  if (topShare_ && available > 0) {
    // The share is taken from the clamped height, so pulling the handle beyond a limit does not
    // store a share outside it.
    topShare_ = topHeight_ / available;
    emit topShareChanged(*topShare_);
  }
  layoutPanes();
}

void ResizableVerticalStack::layoutPanes() {
  const StackHeights current = heights();
  const int topPixels = qRound(current.top);
  const int bottomPixels = qRound(current.bottom);
  topFrame_->setGeometry(0, 0, width(), topPixels);
  handle_->setGeometry(0, topPixels, width(), SplitHandle::height);
  bottomFrame_->setGeometry(0, topPixels + SplitHandle::height, width(), bottomPixels);
  // Content taller than its pane keeps its own height and is cut off by the frame.
  if (top_) {
    top_->setGeometry(0, 0, width(), std::max(topPixels, top_->minimumSizeHint().height()));
  }
  if (bottom_) {
    bottom_->setGeometry(0, 0, width(),
                         std::max(bottomPixels, bottom_->minimumSizeHint().height()));
  }
}
