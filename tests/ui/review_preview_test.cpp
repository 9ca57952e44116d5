#include "ContentViewFixture.h"

#include "ReviewFixtures.h"

#include "render/ReviewOrder.h"
#include "support/TestMedia.h"
#include "ui/ActionSection.h"
#include "ui/ClipEditor.h"
#include "ui/ClipList.h"
#include "ui/ClipListModel.h"
#include "ui/MediaPreview.h"
#include "ui/ReviewPanel.h"
#include "ui/SettingsBinding.h"
#include "ui/SettingsForm.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace {

const QString madeClipText = QStringLiteral("Fertiger Clip");
const QString sourceText = QStringLiteral("Quelle (noch nicht neu gerendert)");

// The preview plays the made clip exactly while the re-render would keep it: not once an edit
// marks the clip for rendering, not when its file is gone; a photo's made clip too, which shows
// its zoom or followed face where the photo itself would not.
TEST(ReviewPreview, PlaysTheMadeClipWhileTheReRenderWouldKeepIt) {
  QTemporaryDir cache;
  const QString madeFile = cache.filePath(QStringLiteral("clip_0001.mp4"));
  QFile file(madeFile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  struct Case {
    const char *name;
    QString source;
    bool needsRender;
    QString clipFile;
    bool showsMadeClip;
  };
  const std::vector<Case> cases{
      {"made", QStringLiteral("/Videos/Kind/a.mp4"), false, madeFile, true},
      {"edited", QStringLiteral("/Videos/Kind/a.mp4"), true, madeFile, false},
      {"file gone", QStringLiteral("/Videos/Kind/a.mp4"), false,
       cache.filePath(QStringLiteral("clip_0002.mp4")), false},
      {"photo made", QStringLiteral("/Videos/Kind/DSC0001.jpg"), false, madeFile, true},
      {"photo edited", QStringLiteral("/Videos/Kind/DSC0001.jpg"), true, madeFile, false},
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    ClipEditor editor;
    MiravelProjectClip clip = ReviewFixtures::clip(QStringLiteral("a.mp4"), 1);
    clip.sourcePath = testCase.source;
    clip.needsRender = testCase.needsRender;
    clip.normalizedClipPath = testCase.clipFile;
    editor.setClip(clip);
    EXPECT_EQ(editor.preview()->sourcePath(),
              testCase.showsMadeClip ? testCase.clipFile : testCase.source);
    EXPECT_EQ(editor.shownPictureLabel()->text(),
              testCase.showsMadeClip ? madeClipText : sourceText);
    if (testCase.showsMadeClip) {
      EXPECT_EQ(editor.preview()->requestedPositionMilliseconds(), 0) << "from its start";
    }
  }
}

// A clip made again under its old path is a new picture: the preview opens the file anew rather
// than keep what it had open of the earlier one.
TEST(ReviewPreview, OpensAClipMadeAgainUnderItsPathAnew) {
  QTemporaryDir cache;
  const QString madeFile = cache.filePath(QStringLiteral("clip_0001.mp4"));
  TestMedia::makeVideo(madeFile, 1, 160, 120, 10);
  MiravelProjectClip clip = ReviewFixtures::clip(QStringLiteral("a.mp4"), 1);
  clip.normalizedClipPath = madeFile;
  clip.madeFrom = MadeClipRecord{{1, QStringLiteral("quelle")}, 0, 1, {100, QStringLiteral("a")}};
  ClipEditor editor;
  editor.resize(400, 400);
  editor.show();
  QSignalSpy loaded(editor.preview(), &MediaPreview::sourceLoaded);
  editor.setClip(clip);
  ASSERT_TRUE(loaded.wait(10000)) << "the made clip was not opened";
  loaded.clear();
  clip.madeFrom->clipFile = {120, QStringLiteral("b")};
  editor.setClip(clip);
  EXPECT_FALSE(editor.preview()->playButton()->isEnabled()) << "waits for the new file";
  EXPECT_TRUE(loaded.wait(10000)) << "the clip made again was not opened";
  EXPECT_EQ(editor.preview()->sourcePath(), madeFile);
}

// After a render from the window the review plays the clip as it was made; an edit of its
// segment turns the preview to the source, where the new segment is, and the re-render back to
// the clip made anew.
TEST_F(ContentViewTest, TheReviewPlaysTheMadeClipUntilAnEditMakesItStale) {
  const QString input = folder_.filePath(QStringLiteral("Kind"));
  ASSERT_TRUE(QDir().mkpath(input));
  for (int i = 1; i <= 2; ++i) {
    TestMedia::makeVideo(QDir(input).filePath(QStringLiteral("%1 Wochen alt.mp4").arg(i * 10)), 3,
                         160, 120, 10);
  }
  const QString output = folder_.filePath(QStringLiteral("Film.mp4"));
  ContentView &view = makeView();
  view.settingsBinding()->edit([&](RenderSettings &s) {
    s.inputFolder = input;
    s.outputFile = output;
    s.segmentLength = 1;
    s.targetClipLength = 1;
    s.transitionLength = 0;
    s.fps = 10;
    s.outputFormat = OutputFormat::keepOriginal;
    s.videoEncoder = VideoEncoder::x264;
    s.crf = 35;
  });
  const auto render = [&](QPushButton *button) {
    button->click();
    ASSERT_TRUE(view.processor().state().isRunning());
    view.processor().waitForJob();
    settle();
    ASSERT_EQ(view.processor().state(), RenderState::finished(output))
        << view.processor().logs().join('\n').toStdString();
  };
  render(view.form()->actions()->startButton());

  ReviewPanel *panel = view.reviewPanel();
  ASSERT_NE(panel, nullptr);
  ClipList *list = panel->clipList();
  ClipEditor *editor = panel->editor();
  MediaPreview *preview = editor->preview();
  ASSERT_EQ(list->clipModel()->rowCount(), 2);
  const QUuid clipId = list->clipModel()->clipAt(1)->id;
  const auto clipNow = [&] { return *currentClip(view.processor().project(), clipId); };
  QSignalSpy loaded(preview, &MediaPreview::sourceLoaded);
  list->setCurrentIndex(list->clipModel()->index(1));
  EXPECT_EQ(preview->sourcePath(), clipNow().normalizedClipPath);
  EXPECT_EQ(editor->shownPictureLabel()->text(), madeClipText);
  ASSERT_TRUE(loaded.wait(10000)) << "the made clip was not opened";
  EXPECT_EQ(loaded.takeLast().at(0).toString(), clipNow().normalizedClipPath);

  editor->stepButtons()[0]->click();
  ASSERT_TRUE(clipNow().needsRender);
  EXPECT_EQ(preview->sourcePath(), clipNow().sourcePath);
  EXPECT_EQ(preview->requestedPositionMilliseconds(),
            playerPositionMilliseconds(clipNow().segmentStart));
  EXPECT_EQ(editor->shownPictureLabel()->text(), sourceText);

  render(panel->rerenderButton());
  EXPECT_EQ(preview->sourcePath(), clipNow().normalizedClipPath);
  EXPECT_EQ(editor->shownPictureLabel()->text(), madeClipText);
}

} // namespace
