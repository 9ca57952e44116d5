/*
 * Checks how a vertical stack divides its height between two panes and the handle between them.
 * stackHeights is tested first as plain arithmetic; StackTest then checks the same limits on a
 * visible widget, moved by synthetic mouse events or by resizing. The fixture starts 800 high with
 * a wanted top of 340 and minimums of 260 and 160, and the expected numbers follow from these and
 * the 14 pixel handle.
 */
#include "WidgetTestEnvironment.h"

#include "ui/ResizableVerticalStack.h"
#include "ui/SplitHandle.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

TEST(StackHeights, FollowTheWantedHeightWithinBothMinimums) {
  // The top may grow until handle and bottom minimum just fit: 800 - 14 - 160 = 626. The wanted
  // height is held between 260 and that maximum, and the bottom gets the rest, 800 - 14 - 340 =
  // 446. With 300 offered the maximum would be 126, so it is raised to the top minimum of 260.
  const struct {
    double offered;
    double wanted;
    double top;
    double bottom;
    double maximumTop;
  } cases[] = {
      {800, 340, 340, 446, 626},
      {800, 1000, 626, 160, 626},
      {800, 100, 260, 526, 626},
      // Too little room for both minimums: both are kept and the content overflows.
      {300, 340, 260, 160, 260},
      {0, 340, 260, 160, 260},
  };
  for (const auto &c : cases) {
    const StackHeights heights = stackHeights(c.offered, c.wanted, 260, 160);
    EXPECT_EQ(heights.top, c.top) << c.offered << " " << c.wanted;
    EXPECT_EQ(heights.bottom, c.bottom) << c.offered << " " << c.wanted;
    EXPECT_EQ(heights.maximumTop, c.maximumTop) << c.offered << " " << c.wanted;
  }
}

class StackTest : public ::testing::Test {
protected:
  StackTest() : top_(new QWidget), bottom_(new QWidget), stack_(340, 260, 160, top_, bottom_) {
    stack_.resize(600, 800);
    stack_.show();
  }

  // Only the difference toY - fromY counts, measured from where the handle is now. The handle
  // moves along during the drag, so each local position is mapped anew from the global one. For
  // drag(0, 40) the moves arrive at 10, 20, 30 and finally 40.
  void drag(int fromY, int toY) {
    SplitHandle *handle = stack_.handle();
    const QPointF local(50, 7);
    const QPointF start = handle->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, start, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    // A few intermediate positions, as a real drag has.
    for (int step = 1; step < 4; ++step) {
      const QPointF global(start.x(), start.y() + (toY - fromY) * step / 4.0);
      QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(global), global, Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(handle, &move);
    }
    // The loop ends at three quarters of the way; this move reaches the full distance before the
    // button is released.
    const QPointF end(start.x(), start.y() + (toY - fromY));
    QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(end), end, Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, handle->mapFromGlobal(end), end, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
  }

  // Both panes are declared before stack_, so the pointers are set when its constructor receives
  // them.
  QWidget *top_;
  QWidget *bottom_;
  ResizableVerticalStack stack_;
};

TEST_F(StackTest, LaysOutTheWantedHeightAndTheHandle) {
  EXPECT_EQ(stack_.topHeight(), 340);
  EXPECT_EQ(top_->height(), 340);
  // The handle begins where the top pane ends and is 14 high, so the bottom pane starts at 354.
  EXPECT_EQ(stack_.handle()->geometry(), QRect(0, 340, 600, 14));
  EXPECT_EQ(bottom_->height(), 446);
  EXPECT_EQ(bottom_->mapTo(&stack_, QPoint(0, 0)).y(), 354);
  saveScreenshot(&stack_, QStringLiteral("stack"));
}

TEST_F(StackTest, DragsStopAtTheMinimumOfEachPane) {
  // 340 + 500 would be 840 and is held at 626. The surplus is not remembered, or the last drag
  // below could not go from 260 straight to 300.
  drag(0, 500);
  EXPECT_EQ(stack_.topHeight(), 626);
  EXPECT_EQ(bottom_->height(), 160);
  drag(0, -1000);
  EXPECT_EQ(stack_.topHeight(), 260);
  drag(0, -500);
  EXPECT_EQ(stack_.topHeight(), 260);
  // A new drag starts from the height the last one left.
  drag(0, 40);
  EXPECT_EQ(stack_.topHeight(), 300);
}

TEST_F(StackTest, ALowerWindowReducesTheHeightForGood) {
  drag(0, 500);
  ASSERT_EQ(stack_.topHeight(), 626);
  stack_.resize(600, 600);
  // 600 - 14 - 160 = 426. This replaces the wanted height, so growing back to 800 does not restore
  // 626.
  EXPECT_EQ(stack_.topHeight(), 426);
  stack_.resize(600, 800);
  EXPECT_EQ(stack_.topHeight(), 426);
}

TEST_F(StackTest, TooLittleRoomKeepsBothMinimumsAndOverflows) {
  stack_.resize(600, 300);
  EXPECT_EQ(stack_.topHeight(), 260);
  EXPECT_EQ(top_->height(), 260);
  EXPECT_EQ(bottom_->height(), 160);
}

TEST_F(StackTest, TheHandleShowsTheResizeCursorAndTheAccentWhileHovered) {
  SplitHandle *handle = stack_.handle();
  EXPECT_EQ(handle->cursor().shape(), Qt::SizeVerCursor);
  EXPECT_EQ(handle->toolTip(),
            "Ziehen, um Clip-Nachbearbeitung und Log größer oder kleiner zu machen.");
  // The enter and leave events are sent by hand, so the result does not depend on where the real
  // pointer is.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), handle->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(handle, &enter);
  EXPECT_TRUE(handle->isHovering());
  const QImage hovered = handle->grab().toImage();
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(handle, &leave);
  EXPECT_FALSE(handle->isHovering());
  const QImage idle = handle->grab().toImage();
  const QPoint gripCentre(handle->width() / 2, SplitHandle::height / 2);
  // isHovering() alone would not show that the state is painted, so the pixel at the grip's centre
  // is compared too.
  EXPECT_NE(hovered.pixelColor(gripCentre), idle.pixelColor(gripCentre));
}

} // namespace
