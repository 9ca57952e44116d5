/*
 * Lays out the content view at fixed window sizes and checks the resulting geometry, then walks
 * the focus through it with Tab. Most tests start in showReview, which writes real clips and a
 * project file to disk, loads them through the form's project button and returns only once the
 * preview has a picture. The expect helpers then compare widget rectangles with the upper part of
 * the review stack, so sizes have to be settled before they run.
 */
#include "ContentViewFixture.h"

#include "ReviewFixtures.h"

#include "support/TestMedia.h"
#include "ui/ActionSection.h"
#include "ui/ClipEditor.h"
#include "ui/ClipList.h"
#include "ui/FilesSection.h"
#include "ui/LogView.h"
#include "ui/MediaPreview.h"
#include "ui/ResizableVerticalStack.h"
#include "ui/ReviewHeader.h"
#include "ui/ReviewPanel.h"
#include "ui/SegmentTimelineView.h"
#include "ui/SettingsForm.h"
#include "ui/StatusHeader.h"
#include "ui/VideoFrameView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <vector>

namespace {

using namespace ReviewFixtures;

// The review of three tiny real videos, loaded from its project file as a parent would.
class WindowLayoutTest : public ContentViewTest {
protected:
  // Returns a value, so the checks in here are EXPECT ones: gtest's ASSERT macros need a void
  // function. A failed step is therefore recorded and the setup carries on.
  ContentView &showReview(QSize size) {
    const QString sources = folder_.filePath(QStringLiteral("Kind"));
    EXPECT_TRUE(QDir().mkpath(sources));
    std::vector<MiravelProjectClip> clips;
    // The names carry i * 10, so the three files are "10 Wochen alt.mp4", "20 Wochen alt.mp4" and
    // "30 Wochen alt.mp4".
    for (int i = 1; i <= 3; ++i) {
      const QString name = QStringLiteral("%1 Wochen alt.mp4").arg(i * 10);
      MiravelProjectClip c = clip(name, i, 2, 0.5, 1, i * 10);
      c.sourcePath = TestMedia::makeVideo(QDir(sources).filePath(name), 2, 160, 90, 10);
      clips.push_back(c);
    }
    MiravelProject review = project(clips);
    review.outputFilePath = folder_.filePath(QStringLiteral("Film.mp4"));
    QFile projectFile(folder_.filePath(QStringLiteral("Film.miravel-project.json")));
    EXPECT_TRUE(projectFile.open(QIODevice::WriteOnly));
    projectFile.write(encodeProject(review));
    // Closing flushes the buffered JSON, so the load triggered below finds the complete file on
    // disk.
    projectFile.close();

    ContentView &view = makeView();
    view.resize(size);
    // The path has to be in place before the click, which starts the load.
    panels_->projectFile = projectFile.fileName();
    view.form()->files()->projectButton()->click();
    view.processor().waitForJob();
    settle();
    VideoFrameView *frame = view.reviewPanel()->editor()->preview()->frameView();
    // The picture can arrive after the job is done, so this keeps the event loop running until it
    // does, for at most 60 seconds.
    EXPECT_TRUE(QTest::qWaitFor([frame] { return frame->hasPicture(); }, 60000))
        << "the preview shows the selected clip";
    return view;
  }

  // Whether `widget` lies inside what the review pane shows, neither cut at the bottom nor at the
  // sides, and is not squeezed below the width its content needs.
  static void expectFullyShown(QWidget *widget, ContentView &view, const char *what) {
    ResizableVerticalStack *stack = view.reviewStack();
    // The shown area is the stack's full width by the height of its top part, with the fraction
    // dropped: a top of 560.7 counts as 560 pixels.
    const QRect shown(QPoint(0, 0), QSize(stack->width(), int(stack->heights().top)));
    // Mapped into the stack's coordinates, since the widget's own position is relative to its
    // direct parent.
    const QRect rect(widget->mapTo(stack, QPoint(0, 0)), widget->size());
    EXPECT_TRUE(widget->isVisibleTo(&view)) << what;
    EXPECT_TRUE(shown.contains(rect))
        << what << ": " << rect.x() << "," << rect.y() << " " << rect.width() << "x"
        << rect.height() << " in " << shown.width() << "x" << shown.height();
    EXPECT_GE(widget->width(), widget->minimumSizeHint().width()) << what << " is squeezed";
  }

  static void expectEditorFullyShown(ContentView &view) {
    ClipEditor *editor = view.reviewPanel()->editor();
    expectFullyShown(editor->preview(), view, "preview");
    expectFullyShown(editor->nameLabel(), view, "name");
    expectFullyShown(editor->startLabel(), view, "start");
    // Stricter than the minimum width checked above: the label must get its preferred width.
    EXPECT_GE(editor->startLabel()->width(), editor->startLabel()->sizeHint().width());
    expectFullyShown(editor->timeline(), view, "timeline");
    expectFullyShown(editor->slider(), view, "slider");
    for (QToolButton *button : editor->stepButtons()) {
      // The temporary byte array lives until the call returns, so the pointer stays valid for the
      // messages.
      expectFullyShown(button, view, button->text().toUtf8().constData());
      EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
    for (QPushButton *button :
         {view.reviewPanel()->rerenderButton(), view.reviewPanel()->saveButton(),
          view.reviewPanel()->confirmButton()}) {
      expectFullyShown(button, view, button->text().toUtf8().constData());
    }
  }
};

TEST_F(WindowLayoutTest, AtTheDefaultSizeRenderStartenIsInSightWithoutScrolling) {
  // The window's default size less the menu bar.
  ContentView &view = makeView();
  view.resize(1280, 830);
  settle();
  QPushButton *start = view.form()->actions()->startButton();
  // Clipped by nothing: neither the scrolled form's view nor the window's edge.
  EXPECT_TRUE(start->isVisibleTo(&view));
  // isVisibleTo only looks at hidden flags. The visible region also loses whatever an ancestor
  // clips, so it equals the full rectangle only when no pixel is cut off.
  EXPECT_EQ(start->visibleRegion(), QRegion(start->rect()))
      << "shown: " << start->visibleRegion().boundingRect().height() << " of " << start->height();
  saveScreenshot(&view, QStringLiteral("start-window"));
}

TEST_F(WindowLayoutTest, AtTheDefaultSizeEveryEditorControlIsInSight) {
  ContentView &view = showReview(QSize(1280, 860));
  ASSERT_NE(view.reviewPanel(), nullptr);
  expectEditorFullyShown(view);
  EXPECT_EQ(view.reviewPanel()->header()->lineCount(), 1);
  EXPECT_GT(view.reviewStack()->heights().top, view.reviewStack()->heights().bottom)
      << "the review has the larger share";
  saveScreenshot(&view, QStringLiteral("review-default-size"));
}

TEST_F(WindowLayoutTest, AtTheMinimumSizeNothingIsCutAtTheSides) {
  ContentView &view = showReview(QSize(980, 680));
  ASSERT_NE(view.reviewPanel(), nullptr);
  expectEditorFullyShown(view);
  EXPECT_GE(view.reviewStack()->heights().bottom, 96) << "a few lines of log stay";
  saveScreenshot(&view, QStringLiteral("review-minimum-size"));
}

TEST_F(WindowLayoutTest, ALargerWindowGivesTheRoomToTheReviewAndItsPreview) {
  ContentView &view = showReview(QSize(1280, 860));
  // Both values are copied before the resize, because the same view is measured again afterwards.
  const int previewAtDefault = view.reviewPanel()->editor()->preview()->height();
  const double logAtDefault = view.reviewStack()->heights().bottom;
  view.resize(1920, 1160);
  settle();
  // The window grows by 300 pixels in height, from 860 to 1160, and more than half of that must
  // reach the preview while the log may not shrink.
  EXPECT_GT(view.reviewPanel()->editor()->preview()->height(), previewAtDefault + 150);
  EXPECT_GE(view.reviewStack()->heights().bottom, logAtDefault);
  expectEditorFullyShown(view);
  saveScreenshot(&view, QStringLiteral("review-large"));
}

// Every action can be reached with Tab alone, in the order a parent works: the form's actions,
// the film's buttons, the review from its header through the list to the editor, the log last.
TEST_F(WindowLayoutTest, TabWalksThroughEveryActionInWorkingOrder) {
  ContentView &view = showReview(QSize(1280, 860));
  ASSERT_NE(view.reviewPanel(), nullptr);
  view.activateWindow();
  // Qt reports a focus widget only for the active window, so the walk cannot start earlier.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  std::vector<QWidget *> expected{
      view.form()->actions()->startButton(), view.form()->actions()->defaultsButton(),
      view.statusHeader()->revealButton(), view.statusHeader()->playButton()};
  for (QWidget *widget : view.reviewPanel()->tabOrder()) {
    // Tab skips disabled and hidden widgets, so expecting them would fail the walk.
    if (widget->isEnabled() && widget->isVisible()) {
      expected.push_back(widget);
    }
  }
  expected.push_back(view.logView()->detailsToggle());
  expected.push_back(view.logView()->text());

  expected.front()->setFocus(Qt::TabFocusReason);
  std::vector<QWidget *> reached{QApplication::focusWidget()};
  // Stops at the log text, before a Tab is sent to it. The limit of 400 ends the loop if the focus
  // circles without getting there.
  while (reached.size() < 400 && QApplication::focusWidget() != expected.back()) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    reached.push_back(QApplication::focusWidget());
  }
  auto at = reached.begin();
  for (QWidget *widget : expected) {
    // Each search starts at the previous match, which enforces the order but allows other stops in
    // between: reached A, X, B satisfies expected A, B, but not B, A.
    at = std::find(at, reached.end(), widget);
    EXPECT_NE(at, reached.end()) << widget->metaObject()->className() << " "
                                 << widget->objectName().toStdString() << " not reached in order";
    // From the end every later search would fail too, so only the first missing widget is
    // reported.
    if (at == reached.end()) {
      break;
    }
  }
}

} // namespace
