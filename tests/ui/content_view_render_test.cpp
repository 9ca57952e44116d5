/*
 * Renders three short generated clips into one film through the window's own controls, then moves
 * one clip's segment and renders again. The steps build on each other: the first run yields the
 * project and the review panel, the panel's step button marks one clip as changed, and that mark
 * enables the re-render button. Modification times of the per-clip files, taken between the runs,
 * tell which clips the second run wrote anew. Without an ffmpeg the test is skipped.
 */
#include "ContentViewFixture.h"

#include "render/ReviewOrder.h"
#include "support/TestMedia.h"
#include "ui/ActionSection.h"
#include "ui/ClipEditor.h"
#include "ui/ClipList.h"
#include "ui/ClipListModel.h"
#include "ui/LogView.h"
#include "ui/ReviewPanel.h"
#include "ui/SettingsBinding.h"
#include "ui/SettingsForm.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

QDateTime modified(const QString &path) {
  return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

TEST_F(ContentViewTest, RendersFromTheWindowAndReRendersOnlyTheMovedClip) {
  if (TestMedia::toolPath(QStringLiteral("ffmpeg")).isEmpty()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  const QString input = folder_.filePath(QStringLiteral("Kind"));
  ASSERT_TRUE(QDir().mkpath(input));
  for (int i = 1; i <= 3; ++i) {
    // No trailing number: that would make the three one group of takes.
    TestMedia::makeVideo(QDir(input).filePath(QStringLiteral("%1 Wochen alt.mp4").arg(i * 10)), 3,
                         160, 120, 10);
  }
  const QString output = folder_.filePath(QStringLiteral("Film.mp4"));

  ContentView &view = makeView();
  view.settingsBinding()->edit([&](RenderSettings &s) {
    s.inputFolder = input;
    s.outputFile = output;
    s.segmentLength = 1;
    s.targetClipLength = 0.5;
    // A render demands a transition shorter than the target clip length, so 0 fits the 0.5 above.
    s.transitionLength = 0;
    s.fps = 10;
    s.outputFormat = OutputFormat::keepOriginal;
    s.videoEncoder = VideoEncoder::x264;
    s.crf = 35;
  });
  std::vector<double> progress;
  QObject::connect(&view.processor(), &VideoProcessor::progressChanged,
                   [&](double value) { progress.push_back(value); });

  view.form()->actions()->startButton()->click();
  ASSERT_TRUE(view.processor().state().isRunning());
  view.processor().waitForJob();
  settle();
  ASSERT_EQ(view.processor().state(), RenderState::finished(output))
      << view.processor().logs().join('\n').toStdString();
  EXPECT_TRUE(QFileInfo::exists(output));
  // Strictly between 0 and 1: a job that reported nothing but its start and its end would fail
  // here.
  EXPECT_TRUE(std::any_of(progress.begin(), progress.end(),
                          [](double value) { return value > 0 && value < 1; }));
  EXPECT_GT(view.logView()->lines().size(), 5);

  ReviewPanel *panel = view.reviewPanel();
  ASSERT_NE(panel, nullptr);
  ClipList *list = panel->clipList();
  ASSERT_EQ(list->clipModel()->rowCount(), 3);
  // This is a copy, since the processor's project changes with the edit below. The copy keeps the
  // clip order and file paths of the first run for the comparison at the end.
  const MiravelProject rendered = *view.processor().project();
  ASSERT_EQ(rendered.clips.size(), 3u);
  std::vector<QDateTime> before;
  for (const MiravelProjectClip &clip : rendered.clips) {
    ASSERT_TRUE(QFileInfo::exists(clip.normalizedClipPath));
    before.push_back(modified(clip.normalizedClipPath));
  }

  // Select the second clip and move its segment by a second.
  list->setCurrentIndex(list->clipModel()->index(1));
  const MiravelProjectClip second = *list->clipModel()->clipAt(1);
  ASSERT_EQ(view.selectedClipId(), second.id);
  const double startBefore = second.segmentStart;
  panel->editor()->stepButtons()[0]->click();
  const MiravelProjectClip moved = *currentClip(view.processor().project(), second.id);
  // The check asks for a different start, not for a direction, so it holds whichever way the first
  // button steps.
  EXPECT_NE(moved.segmentStart, startBefore);
  EXPECT_TRUE(moved.needsRender);
  ASSERT_TRUE(panel->rerenderButton()->isEnabled());
  const auto everyRowHasItsThumbnail = [list] {
    for (int row = 0; row < list->clipModel()->rowCount(); ++row) {
      if (!list->clipModel()->data(list->clipModel()->index(row), Qt::DecorationRole).isValid()) {
        return false;
      }
    }
    return true;
  };
  // Thumbnails may come later than their rows, so the event loop runs until each row has one, for
  // at most 30 seconds.
  EXPECT_TRUE(QTest::qWaitFor(everyRowHasItsThumbnail, 30000));
  saveScreenshot(&view, QStringLiteral("review-after-render"));

  panel->rerenderButton()->click();
  ASSERT_TRUE(view.processor().state().isRunning());
  view.processor().waitForJob();
  settle();
  ASSERT_EQ(view.processor().state(), RenderState::finished(output))
      << view.processor().logs().join('\n').toStdString();
  // before[i] was taken from rendered.clips[i], so both lists must be walked by the same index.
  // The times are read at the first run's paths.
  for (std::size_t i = 0; i < rendered.clips.size(); ++i) {
    const MiravelProjectClip &clip = rendered.clips[i];
    const QDateTime after = modified(clip.normalizedClipPath);
    if (clip.id == second.id) {
      EXPECT_NE(after, before[i]) << "the moved clip is rendered again";
    } else {
      EXPECT_EQ(after, before[i]) << clip.displayName.toStdString() << " is reused";
    }
  }
  for (const MiravelProjectClip &clip : view.processor().project()->clips) {
    EXPECT_FALSE(clip.needsRender);
  }
  // The second run must clear the mark without putting the segment back to where it was.
  EXPECT_EQ(currentClip(view.processor().project(), second.id)->segmentStart, moved.segmentStart);
}

} // namespace
