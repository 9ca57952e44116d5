/*
 * Operates the review panel and the variant chooser through their sliders, buttons, keys and list
 * signals, and reads the outcome from widget state and emitted signals. The panel does not move a
 * segment in the project itself: it emits the wanted start, and the tests hand in an edited
 * project to see the display follow. The preview is judged by the source and position it was
 * given, not by pictures. The chooser tests need no panel and build their dialog directly from a
 * clip.
 */
#include "WidgetTestEnvironment.h"

#include "ReviewFixtures.h"

#include "ui/ClipEditor.h"
#include "ui/ClipList.h"
#include "ui/ClipListModel.h"
#include "ui/ClipRowDelegate.h"
#include "ui/MediaPreview.h"
#include "ui/ReviewPanel.h"
#include "ui/SegmentTimelineView.h"
#include "ui/VariantChooser.h"

#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace ReviewFixtures;

class ReviewPanelTest : public ::testing::Test {
protected:
  ReviewPanelTest() : requests_(&panel_, &ReviewPanel::segmentStartRequested) {
    panel_.resize(900, 420);
    panel_.show();
  }

  // Keeps a copy so that a test can edit the clips and show them again under the same ids.
  void showProject(const MiravelProject &project, SortMode sortMode = SortMode::filenameAscending) {
    project_ = project;
    panel_.setProject(project, sortMode);
  }

  // The start the panel asked for with the last request.
  double lastRequestedStart() {
    // An empty spy fails the test without ending it, so 0 is returned rather than taking from an
    // empty list. Taking the request also removes it, and the next call cannot read it twice.
    // Argument 0 of the signal is the clip's id, argument 1 the start.
    EXPECT_FALSE(requests_.isEmpty());
    return requests_.isEmpty() ? 0 : requests_.takeLast().at(1).toDouble();
  }

  // Indexes 0 and 1 step back by 1 s and 0.5 s, 2 goes to the middle, 3 and 4 step forward by 0.5
  // s and 1 s.
  QToolButton *stepButton(int index) { return panel_.editor()->stepButtons()[index]; }

  // Must stay declared before the spy: members are constructed in this order, and the spy's
  // constructor connects to the panel.
  ReviewPanel panel_;
  QSignalSpy requests_;
  MiravelProject project_;
};

// A 30 s clip with a 20 s segment can start at 30 - 20 = 10 s at the latest, so the slider runs
// from 0 to 100 and a start of 4 s stands at 40. Moving it to 55 asks for 5.5 s.
TEST_F(ReviewPanelTest, LatestStartBoundsTheSliderInTenths) {
  showProject(project({clip("a.mp4", 1, 30, 4, 20)}));
  ClipEditor *editor = panel_.editor();
  EXPECT_EQ(editor->startLabel()->text(), "4 s / max 10 s");
  EXPECT_TRUE(editor->slider()->isEnabled());
  EXPECT_EQ(editor->slider()->minimum(), 0);
  EXPECT_EQ(editor->slider()->maximum(), 100);
  EXPECT_EQ(editor->slider()->value(), 40);
  editor->slider()->setValue(55);
  EXPECT_DOUBLE_EQ(lastRequestedStart(), 5.5);
  const QUuid requestedClip = project_.clips[0].id;
  // The request for 55 was already taken, and a slider reports no change for the value it has, so
  // another value is needed to get a second request.
  editor->slider()->setValue(56);
  EXPECT_EQ(requests_.takeLast().at(0).value<QUuid>(), requestedClip);
  saveScreenshot(&panel_, QStringLiteral("review-panel"));
}

// The project is not updated between clicks, so each step counts from 0.4 s: one second back asks
// for -0.6 s, and limiting it is left to the receiver. The middle is (60 - 20) / 2 = 20 s, plus
// the offset of 5 s, which the plain steps ignore.
TEST_F(ReviewPanelTest, ButtonsHandUnclampedStartsToTheController) {
  showProject(project({clip("a.mp4", 1, 60, 0.4, 20)}));
  panel_.setStartOffset(5);
  const struct {
    int button;
    const char *title;
    double expected;
  } cases[] = {{0, "-1 s", -0.6},
               {1, "-0,5 s", -0.1},
               {2, "Zur Mitte", 25},
               {3, "+0,5 s", 0.9},
               {4, "+1 s", 1.4}};
  for (const auto &c : cases) {
    EXPECT_EQ(stepButton(c.button)->text(), QString::fromUtf8(c.title));
    stepButton(c.button)->click();
    EXPECT_NEAR(lastRequestedStart(), c.expected, 1e-12) << c.title;
  }
  // The middle button, unlike the steps, does not go below zero: 20 - 30 = -10 is requested as 0.
  panel_.setStartOffset(-30);
  stepButton(2)->click();
  EXPECT_EQ(lastRequestedStart(), 0);
}

// A 15 s clip is shorter than its 20 s segment; the latest start is then 0 and not -5.
TEST_F(ReviewPanelTest, AClipNoLongerThanItsSegmentCannotMove) {
  showProject(project({clip("kurz.mp4", 1, 15, 0, 20)}));
  ClipEditor *editor = panel_.editor();
  EXPECT_EQ(editor->startLabel()->text(), "0 s / max 0 s");
  EXPECT_FALSE(editor->slider()->isEnabled());
  EXPECT_EQ(editor->slider()->value(), 0);
  for (int i = 0; i < 5; ++i) {
    // Asking relative to the panel also counts a disabled parent between button and panel, so it
    // does not matter at which level the buttons are switched off.
    EXPECT_FALSE(stepButton(i)->isEnabledTo(&panel_)) << i;
  }
  // The segment fills the bar, and the range where no start is allowed begins at its left edge.
  const SegmentTimelineGeometry geometry = editor->timeline()->geometryForCurrentWidth();
  EXPECT_EQ(geometry.forbiddenStartX, 0);
  EXPECT_EQ(geometry.segmentWidth, geometry.barWidth);
}

TEST_F(ReviewPanelTest, WhileRenderingOnlyTheSliderMovesTheSegment) {
  MiravelProject changed = project({clip("a.mp4", 1, 60, 10, 20), clip("b.mp4", 2)});
  showProject(changed);
  EXPECT_FALSE(panel_.rerenderButton()->isEnabled());
  // Rendering again is offered only once a clip is marked.
  changed.clips[1].needsRender = true;
  showProject(changed);
  EXPECT_TRUE(panel_.rerenderButton()->isEnabled());
  EXPECT_TRUE(panel_.saveButton()->isEnabled());
  EXPECT_TRUE(panel_.confirmButton()->isEnabled());

  // A running job blocks rendering again, saving, confirming and the step buttons, while list and
  // slider stay usable. The slider still sends requests: 123 tenths become 12.3 s, below the
  // latest start of 40 s.
  panel_.setRunning(true);
  EXPECT_FALSE(panel_.rerenderButton()->isEnabled());
  EXPECT_FALSE(panel_.saveButton()->isEnabled());
  EXPECT_FALSE(panel_.confirmButton()->isEnabled());
  EXPECT_FALSE(stepButton(0)->isEnabledTo(&panel_));
  EXPECT_TRUE(panel_.editor()->slider()->isEnabled());
  EXPECT_TRUE(panel_.clipList()->isEnabled());
  panel_.editor()->slider()->setValue(123);
  EXPECT_DOUBLE_EQ(lastRequestedStart(), 12.3);

  panel_.setRunning(false);
  EXPECT_TRUE(stepButton(0)->isEnabledTo(&panel_));
}

// Names are compared with their numbers as numbers, so "clip 2" comes before "clip 10", which
// plain text order would reverse. The shown index follows the place in the list: the clip stored
// as number 2 gets 001. The change mark stays with its clip when the order changes.
TEST_F(ReviewPanelTest, ListShowsReviewOrderWithFreshNumbers) {
  MiravelProject stored = project({clip("clip 10.mp4", 1), clip("clip 2.mp4", 2)});
  stored.clips[0].needsRender = true;
  showProject(stored);
  const ClipListModel *model = panel_.clipList()->clipModel();
  ASSERT_EQ(model->rowCount(), 2);
  EXPECT_EQ(model->clipAt(0)->displayName, "clip 2.mp4");
  EXPECT_EQ(clipIndexText(model->clipAt(0)->index), "001");
  EXPECT_EQ(clipIndexText(model->clipAt(1)->index), "002");
  const QRect row(0, 0, 300, 40);
  EXPECT_FALSE(clipRowLayout(row, *model->clipAt(0)).changed);
  EXPECT_TRUE(clipRowLayout(row, *model->clipAt(1)).changed);
  // Nothing selected: the editor shows the first clip in review order.
  EXPECT_EQ(panel_.editor()->nameLabel()->text(), "clip 2.mp4");
  // An id that belongs to no clip falls back to the first one in review order.
  panel_.setSelectedClipId(QUuid::createUuid());
  EXPECT_EQ(panel_.editor()->nameLabel()->text(), "clip 2.mp4");
  panel_.setSelectedClipId(stored.clips[0].id);
  EXPECT_EQ(panel_.editor()->nameLabel()->text(), "clip 10.mp4");
}

// A single variant is only the clip's own recording and is treated like having none. The badge
// gives the number of variants, here "v3" for three.
TEST_F(ReviewPanelTest, BadgeAndChooserOnlyFromTwoVariantsOn) {
  MiravelProjectClip single = clip("einzeln.mp4", 1);
  single.variants = std::vector<MiravelClipVariant>{variant(single.sourcePath)};
  MiravelProjectClip triple = clip("drei 01.mp4", 2);
  triple.variants = std::vector<MiravelClipVariant>{variant(triple.sourcePath),
                                                    variant("/Videos/Kind/drei 02.mp4"),
                                                    variant("/Videos/Kind/drei 03.mp4")};
  showProject(project({single, triple}));
  const QRect row(0, 0, 300, 40);
  EXPECT_FALSE(clipRowLayout(row, single).badge);
  ASSERT_TRUE(clipRowLayout(row, triple).badge);
  EXPECT_EQ(variantBadgeText(triple), "v3");

  QSignalSpy selected(&panel_, &ReviewPanel::clipSelected);
  QSignalSpy chooser(&panel_, &ReviewPanel::variantChooserRequested);
  ClipList *list = panel_.clipList();
  // Rows follow the sort order and not the order in the project, so they are looked up by id.
  const int singleRow = *list->clipModel()->rowOf(single.id);
  const int tripleRow = *list->clipModel()->rowOf(triple.id);
  // A double click selects the clip in both cases, but only the clip with several variants also
  // asks for the chooser.
  emit list->doubleClicked(list->clipModel()->index(singleRow));
  EXPECT_EQ(selected.takeLast().at(0).value<QUuid>(), single.id);
  EXPECT_TRUE(chooser.isEmpty());
  emit list->doubleClicked(list->clipModel()->index(tripleRow));
  EXPECT_EQ(selected.takeLast().at(0).value<QUuid>(), triple.id);
  ASSERT_EQ(chooser.size(), 1);
  EXPECT_EQ(chooser.takeFirst().at(0).value<MiravelProjectClip>().id, triple.id);
}

TEST_F(ReviewPanelTest, PreviewSeeksToTheSegmentStartOfTheSourceFile) {
  showProject(project({clip("a.mp4", 1, 60, 12.5, 20)}));
  MediaPreview *preview = panel_.editor()->preview();
  EXPECT_EQ(preview->sourcePath(), "/Videos/Kind/a.mp4");
  EXPECT_EQ(preview->requestedPositionMilliseconds(), 12500);
  // Only the start changes while clip and file stay the same; the preview must still seek, to 14 s
  // or 14000 ms. The step after that swaps the file under the same clip.
  project_.clips[0].segmentStart = 14;
  showProject(project_);
  EXPECT_EQ(preview->requestedPositionMilliseconds(), 14000);
  project_.clips[0].sourcePath = QStringLiteral("/Videos/Kind/a 02.mp4");
  showProject(project_);
  EXPECT_EQ(preview->sourcePath(), "/Videos/Kind/a 02.mp4");
}

// The slider spans the whole recording in milliseconds, not just the segment, and stands at the
// segment's start: 60 s and 42 s give 60000 and 42000. The second clip is only 30 s long, so a
// position left over from the first would be cut to 30000 instead of showing 3000.
TEST_F(ReviewPanelTest, ThePreviewSliderFollowsTheSelectedClip) {
  MiravelProject shown = project({clip("a.mp4", 1, 60, 42, 10), clip("b.mp4", 2, 30, 3, 10)});
  showProject(shown);
  QSlider *position = panel_.editor()->preview()->positionSlider();
  EXPECT_EQ(position->maximum(), 60000);
  EXPECT_EQ(position->value(), 42000);
  panel_.setSelectedClipId(shown.clips[1].id);
  EXPECT_EQ(position->maximum(), 30000);
  EXPECT_EQ(position->value(), 3000) << "not the position of the clip before";
  shown.clips[1].segmentStart = 7.5;
  showProject(shown);
  EXPECT_EQ(position->value(), 7500);
}

TEST_F(ReviewPanelTest, ReturnAndSpaceOpenTheChooserOfTheFocusedClip) {
  MiravelProjectClip takes = clip("Tag 01.mp4", 1);
  takes.variants = std::vector<MiravelClipVariant>{variant(takes.sourcePath),
                                                   variant("/Videos/Kind/Tag 02.mp4")};
  showProject(project({clip("anders.mp4", 2), takes}));
  QSignalSpy chooser(&panel_, &ReviewPanel::variantChooserRequested);
  ClipList *list = panel_.clipList();
  list->setFocus();
  list->setCurrentIndex(list->clipModel()->index(*list->clipModel()->rowOf(takes.id)));
  // Taking the signal empties the spy, so the count of one holds for each key separately.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter}) {
    QTest::keyClick(list, key);
    ASSERT_EQ(chooser.size(), 1) << key;
    EXPECT_EQ(chooser.takeFirst().at(0).value<MiravelProjectClip>().id, takes.id);
  }
  // Row 0 is "anders.mp4": it sorts ahead of "Tag 01.mp4" although its stored index is the higher
  // one.
  list->setCurrentIndex(list->clipModel()->index(0));
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(chooser.isEmpty()) << "a clip with one recording has nothing to choose";
}

// With numbers burnt into the clip files, a clip shown at another place than its file's number
// is marked as changed, since the next render makes it again; without them a new order changes
// no clip file.
TEST_F(ReviewPanelTest, ClipsAtANewPlaceAreMarkedWhenTheirFilesShowNumbers) {
  for (const bool burntIn : {true, false}) {
    SCOPED_TRACE(burntIn ? "numbers burnt in" : "no numbers");
    // The last argument of each clip decides the order by age: 4 puts b first, 30 puts a second
    // and 50 leaves c third. Only c keeps its number, so it is unmarked in both rounds, while a
    // and b are marked when numbers are burnt in.
    MiravelProject stored =
        project({clip("a.mp4", 1, 60, 20, 20, 30), clip("b.mp4", 2, 60, 20, 20, 4),
                 clip("c.mp4", 3, 60, 20, 20, 50)});
    stored.clipSettings = QJsonObject{{QStringLiteral("burnInClipNumbers"), burntIn}};
    showProject(stored, SortMode::ageWeeksAscending);
    const ClipListModel *model = panel_.clipList()->clipModel();
    std::vector<std::pair<QString, bool>> marks;
    for (int row = 0; row < 3; ++row) {
      marks.emplace_back(model->clipAt(row)->displayName, model->clipAt(row)->needsRender);
    }
    EXPECT_EQ(marks, (std::vector<std::pair<QString, bool>>{
                         {"b.mp4", burntIn}, {"a.mp4", burntIn}, {"c.mp4", false}}));
    // The button follows the marks worked out for display; no clip was stored as needing a render.
    EXPECT_EQ(panel_.rerenderButton()->isEnabled(), burntIn);
  }
}

TEST_F(ReviewPanelTest, AnEmptyProjectShowsThatNoClipIsSelected) {
  showProject(project({}));
  EXPECT_TRUE(panel_.emptyLabel()->isVisibleTo(&panel_));
  EXPECT_EQ(panel_.emptyLabel()->text(), "Kein Clip ausgewählt");
  EXPECT_FALSE(panel_.rerenderButton()->isEnabled());
}

} // namespace

namespace {

// The current recording is the variant whose path equals the clip's source path, here the one at
// index 1. It is preselected and previewed, and its button is disabled, since choosing it would
// change nothing.
TEST(VariantChooser, HighlightsTheCurrentRecordingAndOffersTheOthers) {
  MiravelProjectClip takes = clip("Tag 02.mp4", 1);
  takes.variants = std::vector<MiravelClipVariant>{variant("/Videos/Kind/Tag 01.mp4"),
                                                   variant(takes.sourcePath, 20.25),
                                                   variant("/Videos/Kind/Tag 03.mp4")};
  VariantChooser chooser(takes);
  EXPECT_GE(chooser.minimumWidth(), 560);
  EXPECT_GE(chooser.minimumHeight(), 420);
  EXPECT_EQ(chooser.selectedVariantId(), takes.variants->at(1).id);
  EXPECT_EQ(chooser.list()->currentRow(), 1);
  EXPECT_EQ(chooser.preview()->sourcePath(), takes.sourcePath);
  EXPECT_FALSE(chooser.useButton(1)->isEnabled());
  EXPECT_TRUE(chooser.useButton(0)->isEnabled());
  EXPECT_EQ(variantDetailsText(takes.variants->at(1)), "20,25 s, 1920x1080");

  QSignalSpy chosen(&chooser, &VariantChooser::variantChosen);
  emit chooser.list()->itemDoubleClicked(chooser.list()->item(1));
  EXPECT_TRUE(chosen.isEmpty()) << "the current recording is no change";
  // Moving to another row only switches the preview; the choice is announced by a double click or
  // a button.
  chooser.list()->setCurrentRow(2);
  EXPECT_EQ(chooser.preview()->sourcePath(), "/Videos/Kind/Tag 03.mp4");
  emit chooser.list()->itemDoubleClicked(chooser.list()->item(2));
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen.takeFirst().at(0).value<MiravelClipVariant>().sourcePath,
            "/Videos/Kind/Tag 03.mp4");
  // The button chooses the recording of its own row, although row 2 is still the selected one.
  chooser.useButton(0)->click();
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen.takeFirst().at(0).value<MiravelClipVariant>().sourcePath,
            "/Videos/Kind/Tag 01.mp4");
}

// Without variants there is neither a current id nor a selected variant. Once there are some but
// none has the clip's path, the first counts as current. An unknown id also leads to the first
// here, while a known one is honoured.
TEST(VariantChooser, CurrentVariantFallsBackToTheFirst) {
  MiravelProjectClip takes = clip("Tag.mp4", 1);
  EXPECT_FALSE(currentVariantId(takes));
  EXPECT_FALSE(selectedVariant(takes, std::nullopt));
  takes.variants =
      std::vector<MiravelClipVariant>{variant("/anderswo/a.mp4"), variant("/anderswo/b.mp4")};
  EXPECT_EQ(currentVariantId(takes), takes.variants->at(0).id);
  EXPECT_EQ(selectedVariant(takes, QUuid::createUuid())->id, takes.variants->at(0).id);
  EXPECT_EQ(selectedVariant(takes, takes.variants->at(1).id)->id, takes.variants->at(1).id);
}

} // namespace
