/*
 * Renders a small real film, opens it as a project in the window and checks the hint and button
 * that offer files lying in the input folder but not yet in the project. SetUp leaves the film and
 * its settings behind, and loadProject brings them into the window through the form's project
 * button. The folder is listed on a worker, so tests poll for the hint's text instead of reading
 * it once. Taking the files in is a processor job that adds clips to the project and leaves them
 * waiting for their render.
 */
#include "ContentViewFixture.h"

#include "pipeline/ProjectFile.h"
#include "support/TestMedia.h"
#include "ui/FilesSection.h"
#include "ui/NewVideosOffer.h"
#include "ui/ReviewPanel.h"
#include "ui/SettingsBinding.h"
#include "ui/SettingsForm.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// A rendered film of two days with its review cache, loaded into the window as a project.
class NewVideosOfferTest : public ContentViewTest {
protected:
  // A failed ASSERT in here makes GoogleTest skip the test body, so the tests can count on a
  // finished film of two clips.
  void SetUp() override {
    input = folder_.filePath(QStringLiteral("Kind"));
    ASSERT_TRUE(QDir().mkpath(input));
    addSource(QStringLiteral("10 Wochen alt.mp4"));
    addSource(QStringLiteral("30 Wochen alt.mp4"));
    output = folder_.filePath(QStringLiteral("Film.mp4"));
    settings.inputFolder = input;
    settings.outputFile = output;
    // The sources last 2 s, so a segment of 1 s fits into each of them.
    settings.segmentLength = 1;
    settings.targetClipLength = 0.5;
    settings.transitionLength = 0;
    settings.fps = 10;
    settings.outputFormat = OutputFormat::keepOriginal;
    settings.videoEncoder = VideoEncoder::x264;
    settings.keepRenderCacheForReview = true;
    settings.includePhotos = false;
    // This processor is gone when SetUp ends; the view under test works with its own and learns of
    // the film from the files on disk.
    VideoProcessor first;
    first.start(settings);
    first.waitForJob();
    ASSERT_EQ(first.state(), RenderState::finished(output))
        << first.state().failureMessage.toStdString();
  }

  // Called from SetUp, the file becomes part of the film; called later, it only lies in the folder
  // and therefore counts as new.
  void addSource(const QString &name) {
    TestMedia::makeVideo(QDir(input).filePath(name), 2, 160, 120, 10);
  }

  // The result may be null when no project was loaded, so callers assert on it before use.
  ReviewPanel *loadProject(ContentView &view) {
    view.settingsBinding()->replace(settings);
    // The form points elsewhere: loading the project brings its own folder back.
    view.settingsBinding()->edit([&](RenderSettings &s) { s.inputFolder = folder_.path(); });
    // Has to be set before the click, which loads the project from this path.
    panels_->projectFile = projectFilePath(output);
    view.form()->files()->projectButton()->click();
    view.processor().waitForJob();
    return view.reviewPanel();
  }

  // Waits until the listing on the worker has told its count.
  static bool hintSays(const QLabel *hint, const QString &text) {
    // qWaitFor keeps processing events while it polls, which lets the worker's answer reach the
    // label. It returns as soon as the text matches; the 60 s only bound a failure, and callers
    // then print the text that was there instead.
    return QTest::qWaitFor([&] { return hint->text() == text; }, 60000);
  }

  QString input;
  QString output;
  RenderSettings settings;
};

TEST_F(NewVideosOfferTest, HintCountsTheNewVideosAndTheButtonTakesThemIn) {
  // Added after SetUp rendered the film: the project knows 10 and 30, the folder holds 10, 20, 30
  // and 40, so two are new.
  addSource(QStringLiteral("20 Wochen alt.mp4"));
  addSource(QStringLiteral("40 Wochen alt.mp4"));
  ContentView &view = makeView();
  ReviewPanel *panel = loadProject(view);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(view.settings().inputFolder, input);
  NewVideosOffer *offer = panel->newVideosOffer();
  EXPECT_EQ(offer->button()->text(), QStringLiteral("Neue Videos übernehmen"));
  EXPECT_FALSE(panel->rerenderButton()->isEnabled()) << "nothing is marked yet";
  ASSERT_TRUE(hintSays(offer->hint(), QStringLiteral("Im Input-Ordner liegen 2 neue Videos.")))
      << offer->hint()->text().toStdString();
  EXPECT_TRUE(offer->button()->isEnabled()) << "the listing found the folder";
  EXPECT_TRUE(offer->hint()->isVisibleTo(panel));
  saveScreenshot(&view, QStringLiteral("review-new-videos"));

  offer->button()->click();
  // Read straight after the click, without a wait: the job has to be running when click() returns.
  ASSERT_TRUE(view.processor().state().isRunning());
  EXPECT_FALSE(offer->button()->isEnabled()) << "nothing else while the folder is taken in";
  view.processor().waitForJob();
  settle();
  ASSERT_EQ(view.processor().state(), RenderState::finished(output))
      << view.processor().logs().join('\n').toStdString();
  ASSERT_EQ(view.processor().project()->clips.size(), 4u);
  // Index 1 is the place between the clips 10 and 30. A clip waiting for its render there shows
  // that 20 was sorted in and not appended.
  EXPECT_TRUE(view.processor().project()->clips[1].needsRender);
  EXPECT_TRUE(offer->button()->isEnabled());
  EXPECT_TRUE(panel->rerenderButton()->isEnabled()) << "the new clips wait for their render";
  EXPECT_TRUE(hintSays(offer->hint(), QStringLiteral("Keine neuen Videos im Input-Ordner.")))
      << offer->hint()->text().toStdString();
}

TEST_F(NewVideosOfferTest, TheHintFollowsVideosCopiedInWhileTheWindowIsOpen) {
  ContentView &view = makeView();
  ReviewPanel *panel = loadProject(view);
  ASSERT_NE(panel, nullptr);
  QLabel *hint = panel->newVideosOffer()->hint();
  ASSERT_TRUE(hintSays(hint, QStringLiteral("Keine neuen Videos im Input-Ordner.")));

  // Made elsewhere and copied in, as a parent does with the week's videos.
  const QString made = folder_.filePath(QStringLiteral("50 Wochen alt.mp4"));
  TestMedia::makeVideo(made, 2, 160, 120, 10);
  ASSERT_TRUE(QFile::copy(made, QDir(input).filePath(QStringLiteral("50 Wochen alt.mp4"))));
  // Nothing in the window is touched after the copy, so the hint has to notice the change in the
  // folder by itself. One video also needs the singular wording.
  EXPECT_TRUE(hintSays(hint, QStringLiteral("Im Input-Ordner liegt 1 neues Video.")))
      << hint->text().toStdString();

  ASSERT_TRUE(QFile::remove(QDir(input).filePath(QStringLiteral("50 Wochen alt.mp4"))));
  EXPECT_TRUE(hintSays(hint, QStringLiteral("Keine neuen Videos im Input-Ordner.")))
      << hint->text().toStdString();
}

// Where photos become clips, a photo copied in is a new source too, and the hint says so.
TEST_F(NewVideosOfferTest, WithPhotosTakenInAPhotoCopiedInIsOffered) {
  ContentView &view = makeView();
  ReviewPanel *panel = loadProject(view);
  ASSERT_NE(panel, nullptr);
  QLabel *hint = panel->newVideosOffer()->hint();
  ASSERT_TRUE(hintSays(hint, QStringLiteral("Keine neuen Videos im Input-Ordner.")));
  QImage photo(64, 48, QImage::Format_RGB32);
  photo.fill(Qt::green);
  ASSERT_TRUE(photo.save(QDir(input).filePath(QStringLiteral("IMG_0001.jpg"))));
  ASSERT_TRUE(hintSays(hint, QStringLiteral("Keine neuen Videos im Input-Ordner.")))
      << "photos stay out while they are not taken in";

  // No file changes here: the edited setting alone has to bring a new count, and the wording now
  // names photos too.
  view.settingsBinding()->edit([](RenderSettings &s) { s.includePhotos = true; });
  EXPECT_TRUE(hintSays(hint, QStringLiteral("Im Input-Ordner liegt 1 neues Video oder Foto.")))
      << hint->text().toStdString();
}

TEST_F(NewVideosOfferTest, WithoutItsFolderTheButtonIsOff) {
  ContentView &view = makeView();
  ReviewPanel *panel = loadProject(view);
  ASSERT_NE(panel, nullptr);
  NewVideosOffer *offer = panel->newVideosOffer();
  ASSERT_TRUE(hintSays(offer->hint(), QStringLiteral("Keine neuen Videos im Input-Ordner.")));
  // Only a path, never created as a folder.
  const QString gone = folder_.filePath(QStringLiteral("weg"));
  view.settingsBinding()->edit([&](RenderSettings &s) { s.inputFolder = gone; });
  // Checked right after the edit, so the button must not wait for the listing to go off; the
  // second check below makes sure that the listing's answer does not turn it on again.
  EXPECT_FALSE(offer->button()->isEnabled());
  EXPECT_TRUE(hintSays(offer->hint(), QStringLiteral("Input-Ordner nicht gefunden: ") + gone))
      << offer->hint()->text().toStdString();
  EXPECT_FALSE(offer->button()->isEnabled());
}

} // namespace
