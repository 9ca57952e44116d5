/*
 * Loads the review of a rendered film into the window, changes it and checks what a fresh render,
 * a stop, a failing render or a confirmation leaves of that work. The fixture renders the film
 * with a processor of its own, so the window meets the project as files on disk. The tests then
 * click the window's buttons, answer its message boxes by button title, wait for the job and
 * compare settings, files and project with copies taken before. Where the window's choice of job
 * is the point, RecordedJobs takes the place of rendering; the other tests run real jobs. Results
 * are read after waitForJob(), since a job may still be writing before that.
 */
#include "ContentViewFixture.h"

#include "pipeline/ProjectFile.h"
#include "render/ReviewOrder.h"
#include "support/TestMedia.h"
#include "ui/ActionSection.h"
#include "ui/ClipEditor.h"
#include "ui/ClipList.h"
#include "ui/ClipListModel.h"
#include "ui/FilesSection.h"
#include "ui/ParametersSection.h"
#include "ui/ReviewPanel.h"
#include "ui/SettingsBinding.h"
#include "ui/SettingsForm.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <map>
#include <vector>

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so two missing files
// compare equal.
QByteArray contents(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below `folder` with its bytes.
QMap<QString, QByteArray> folderContents(const QString &folder) {
  QMap<QString, QByteArray> files;
  // Hidden files count too, so a leftover or lost dot file in the cache shows up in a comparison.
  QDirIterator entries(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (entries.hasNext()) {
    const QString path = entries.next();
    // Keys are relative paths and the map sorts them, so the order in which the directory is
    // walked does not affect a comparison.
    files.insert(QDir(folder).relativeFilePath(path), contents(path));
  }
  return files;
}

// Any question the window has open, found as a person sees it: a visible message box.
QMessageBox *openQuestion(const QWidget &view) {
  // The search covers nested children too, and a box that was closed may still be a child of the
  // window; its visibility tells an open question from an answered one.
  for (QMessageBox *box : view.findChildren<QMessageBox *>()) {
    if (box->isVisible()) {
      return box;
    }
  }
  return nullptr;
}

// The titles come back sorted because the order of a message box's buttons depends on the
// platform's style.
QStringList buttonTitles(const QMessageBox *box) {
  QStringList titles;
  for (const QAbstractButton *button : box->buttons()) {
    titles.append(button->text());
  }
  titles.sort();
  return titles;
}

// The title must match exactly, umlauts included; without such a button the result is null.
QAbstractButton *buttonTitled(const QMessageBox *box, const QString &title) {
  for (QAbstractButton *button : box->buttons()) {
    if (button->text() == title) {
      return button;
    }
  }
  return nullptr;
}

// A job body that records which kind of job the window started and ends it as cancelled, so the
// window's choice can be seen without rendering.
struct RecordedJobs {
  // Holds the kinds in the order the jobs ran. The tests clear it before the click they want to
  // observe and read it after waitForJob().
  std::vector<JobKind> kinds;
  // The returned function keeps a pointer to this object, so the object has to outlive every job
  // started with it.
  RenderJobBody body() {
    return [this](JobContext &context, const JobRequest &request) -> RenderOutcome {
      kinds.push_back(request.kind);
      // The request to cancel has to come before the check, which then finds it and ends the job.
      context.cancellation()->cancel();
      context.checkCancellation();
      return {};
    };
  }
};

// A rendered film of three videos with its review cache, to be loaded into the window.
class ReviewWorkKeptTest : public ContentViewTest {
protected:
  // Runs before each test in a folder that starts without the film, so no test sees another's
  // edits. A skip or a fatal failure in here keeps the test body from running.
  void SetUp() override {
    if (TestMedia::toolPath(QStringLiteral("ffmpeg")).isEmpty()) {
      GTEST_SKIP() << "ffmpeg is not installed";
    }
    input = folder_.filePath(QStringLiteral("Kind"));
    ASSERT_TRUE(QDir().mkpath(input));
    // The names' order is not the ages' order, so that a sort by age re-sorts the film.
    for (const char *name : {"A 30 Wochen alt.mp4", "B 10 Wochen alt.mp4", "C 20 Wochen alt.mp4"}) {
      TestMedia::makeVideo(QDir(input).filePath(QString::fromUtf8(name)), 3, 160, 120, 10);
    }
    output = folder_.filePath(QStringLiteral("Film.mp4"));
    settings.inputFolder = input;
    settings.outputFile = output;
    settings.segmentLength = 1;
    settings.targetClipLength = 0.5;
    // Without a fade the caption test can try 0.2 and come back to exactly the value the film was
    // rendered with.
    settings.transitionLength = 0;
    settings.fps = 10;
    settings.outputFormat = OutputFormat::keepOriginal;
    settings.videoEncoder = VideoEncoder::x264;
    // The tests compare and delete the cache folder, so it has to be there after the render.
    settings.keepRenderCacheForReview = true;
    // This processor is separate from the window's, so whatever the window later shows has been
    // read from the project file.
    VideoProcessor first;
    first.start(settings);
    first.waitForJob();
    ASSERT_EQ(first.state(), RenderState::finished(output))
        << first.state().failureMessage.toStdString();
  }

  // Opens the film's project through the project button and returns the review panel, which
  // callers check for null before they use it.
  ReviewPanel *loadProject(ContentView &view) {
    // The settings of the render go in first, which drops edits made earlier in a test; otherwise
    // a changed setting could count as a change to the review.
    view.settingsBinding()->replace(settings);
    // The path has to be set before the click, because the click is what asks for a file.
    panels_->projectFile = projectFilePath(output);
    view.form()->files()->projectButton()->click();
    view.processor().waitForJob();
    settle();
    return view.reviewPanel();
  }

  // Moves the second clip's window by a step, as a parent does in the editor; the change is on
  // disk once this returns.
  static void moveSecondWindow(ContentView &view) {
    // A copy, not a reference: the click below changes the project, and the old start is needed
    // for the comparison.
    const MiravelProjectClip second = view.processor().project()->clips[1];
    ClipList *list = view.reviewPanel()->clipList();
    list->setCurrentIndex(list->clipModel()->index(1));
    view.reviewPanel()->editor()->stepButtons()[0]->click();
    // The clip is found again by its id, which does not depend on its place in the project. A
    // fatal failure here leaves just this helper, not the calling test.
    ASSERT_NE(currentClip(view.processor().project(), second.id)->segmentStart,
              second.segmentStart);
    view.processor().waitForJob();
  }

  QString input;
  QString output;
  RenderSettings settings;
};

// One test goes through no change, two kinds of change with each possible answer, and a different
// output. The recorded jobs end at once, which makes that many starts affordable.
TEST_F(ReviewWorkKeptTest, AFreshRenderOverReviewChangesAsksFirstAndNeverWithoutThem) {
  RecordedJobs jobs;
  ContentView &view = makeView(jobs.body());
  ASSERT_NE(loadProject(view), nullptr);
  // Taken before any change. Each round below writes these bytes back, so it starts from a review
  // without changes.
  const QByteArray rendered = contents(projectFilePath(output));
  QPushButton *start = view.form()->actions()->startButton();

  start->click();
  view.processor().waitForJob();
  EXPECT_EQ(openQuestion(view), nullptr) << "a review without changes renders at once";
  EXPECT_EQ(jobs.kinds, std::vector<JobKind>{JobKind::freshRender});

  struct Change {
    const char *name;
    std::function<void(ContentView &)> make;
  };
  const std::vector<Change> changes{
      {"moved window", [](ContentView &v) { moveSecondWindow(v); }},
      {"new order",
       [](ContentView &v) {
         // By name the film runs A, B, C with 30, 10 and 20 weeks; by ascending age it runs B, C,
         // A, so the new sort mode really changes the order.
         v.settingsBinding()->edit(
             [](RenderSettings &s) { s.sortMode = SortMode::ageWeeksAscending; });
         v.processor().waitForJob();
       }},
  };
  for (const Change &change : changes) {
    SCOPED_TRACE(change.name);
    QFile file(projectFilePath(output));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(rendered);
    file.close();
    // Restoring the file is not enough, since the window still holds the changed project; loading
    // replaces that too.
    ASSERT_NE(loadProject(view), nullptr);
    change.make(view);
    jobs.kinds.clear();

    // Ctrl+Return asks as the button does.
    view.activateWindow();
    // Qt delivers keyboard shortcuts to the active window, so the key press has to wait for the
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTest::keyClick(view.form()->parameters(), Qt::Key_Return, Qt::ControlModifier);
    QMessageBox *question = view.freshRenderQuestion();
    ASSERT_NE(question, nullptr) << "the review would be thrown away without a question";
    EXPECT_FALSE(view.processor().state().isRunning());
    // The expected titles are in sorted order: Ä comes after the ASCII letters, which puts the
    // title starting with it last.
    EXPECT_EQ(buttonTitles(question),
              (QStringList{"Abbrechen", "Neu rendern", "Änderungen neu rendern"}));
    ASSERT_NE(question->defaultButton(), nullptr);
    EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Änderungen neu rendern"));
    if (std::string(change.name) == "moved window") {
      saveScreenshot(question, QStringLiteral("fresh-render-question"));
    }
    buttonTitled(question, QStringLiteral("Abbrechen"))->click();
    settle();
    // Had the answer started a job after all, it would be recorded by the end of this wait, so the
    // empty list below means something.
    view.processor().waitForJob();
    EXPECT_TRUE(jobs.kinds.empty()) << "Abbrechen starts nothing";

    // Both jobs end as cancelled and leave the changes in place, which is why the second answer
    // can be given to a new question in the same round.
    const std::vector<std::pair<QString, JobKind>> answers{
        {QStringLiteral("Änderungen neu rendern"), JobKind::rerender},
        {QStringLiteral("Neu rendern"), JobKind::freshRender}};
    for (const auto &[answer, kind] : answers) {
      jobs.kinds.clear();
      start->click();
      // Each click on start asks anew, so the pointer from the previous question is not used
      // again.
      question = view.freshRenderQuestion();
      ASSERT_NE(question, nullptr);
      buttonTitled(question, answer)->click();
      view.processor().waitForJob();
      settle();
      EXPECT_EQ(jobs.kinds, std::vector<JobKind>{kind}) << answer.toStdString();
    }
  }

  // A film for another output leaves the review alone: nothing to ask.
  moveSecondWindow(view);
  // The window was moved just before, so there is a change that would bring up the question if the
  // output were still the same.
  view.settingsBinding()->edit(
      [&](RenderSettings &s) { s.outputFile = folder_.filePath(QStringLiteral("Anderer.mp4")); });
  jobs.kinds.clear();
  start->click();
  view.processor().waitForJob();
  EXPECT_EQ(openQuestion(view), nullptr);
  EXPECT_EQ(jobs.kinds, std::vector<JobKind>{JobKind::freshRender});
}

TEST_F(ReviewWorkKeptTest, ConfirmingAsksAndDeletesTheCacheOnlyWhenTold) {
  ContentView &view = makeView();
  ReviewPanel *panel = loadProject(view);
  ASSERT_NE(panel, nullptr);
  // The path is copied now, because the project in the processor may look different once the
  // review is confirmed.
  const QString cache = view.processor().project()->cacheDirectoryPath;
  ASSERT_TRUE(QFileInfo(cache).isDir());

  panel->confirmButton()->click();
  QMessageBox *question = view.confirmQuestion();
  ASSERT_NE(question, nullptr) << "the cache was deleted without a question";
  EXPECT_TRUE(question->informativeText().contains(QStringLiteral("Neue Videos übernehmen")));
  EXPECT_TRUE(question->informativeText().contains(QStringLiteral("jeden Clip neu")));
  ASSERT_NE(question->defaultButton(), nullptr);
  // The default button is the answer that deletes nothing, so pressing Return by habit costs no
  // work.
  EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Cache behalten"));
  saveScreenshot(question, QStringLiteral("confirm-question"));
  buttonTitled(question, QStringLiteral("Cache behalten"))->click();
  view.processor().waitForJob();
  settle();
  EXPECT_TRUE(QFileInfo(cache).isDir());

  // Keeping the cache leaves the panel usable: the same button asks the same question a second
  // time.
  panel->confirmButton()->click();
  question = view.confirmQuestion();
  ASSERT_NE(question, nullptr);
  buttonTitled(question, QStringLiteral("Cache löschen"))->click();
  view.processor().waitForJob();
  EXPECT_FALSE(QFileInfo::exists(cache));
  // Confirming removes the cache folder alone; the project file and the film stay.
  EXPECT_TRUE(QFileInfo::exists(projectFilePath(output)));
  EXPECT_TRUE(QFileInfo::exists(output));
}

TEST_F(ReviewWorkKeptTest, StopDuringAFreshRenderKeepsTheReviewOnDiskAndInTheWindow) {
  ContentView &view = makeView();
  ReviewPanel *panel = loadProject(view);
  ASSERT_NE(panel, nullptr);
  moveSecondWindow(view);
  // A copy of the project, taken after the move, so the comparison at the end covers the moved
  // window as well.
  const MiravelProject reviewed = *view.processor().project();
  const QByteArray projectBytes = contents(projectFilePath(output));
  const QMap<QString, QByteArray> cacheBytes = folderContents(reviewed.cacheDirectoryPath);
  // Two empty maps would compare equal and prove nothing, so the cache must hold files to begin
  // with.
  ASSERT_FALSE(cacheBytes.isEmpty());

  view.form()->actions()->startButton()->click();
  QMessageBox *question = view.freshRenderQuestion();
  ASSERT_NE(question, nullptr);
  buttonTitled(question, QStringLiteral("Neu rendern"))->click();
  ASSERT_TRUE(view.processor().state().isRunning());
  // STOP once the fresh render works in its own folder, while it makes clips.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return view.processor().logs().join('\n').contains(QStringLiteral("Zielauflösung")); },
      60000))
      << view.processor().logs().join('\n').toStdString();
  // Moving the window selected the second clip, so the clip shown is the one at index 1.
  EXPECT_EQ(view.reviewPanel()->shownClip()->segmentStart, reviewed.clips[1].segmentStart)
      << "the earlier review stays in view while the fresh render runs";
  view.form()->actions()->stopButton()->click();
  view.processor().waitForJob();
  settle();

  // If the render had finished before the stop, the comparisons below would test something else,
  // hence the fatal check.
  ASSERT_EQ(view.processor().state(), RenderState::cancelled())
      << view.processor().logs().join('\n').toStdString();
  EXPECT_EQ(contents(projectFilePath(output)), projectBytes);
  EXPECT_EQ(folderContents(reviewed.cacheDirectoryPath), cacheBytes);
  ASSERT_TRUE(view.processor().project().has_value());
  EXPECT_EQ(*view.processor().project(), reviewed);
  ASSERT_NE(view.reviewPanel(), nullptr);
  EXPECT_EQ(view.reviewPanel()->shownClip()->segmentStart, reviewed.clips[1].segmentStart);
  EXPECT_TRUE(view.reviewPanel()->rerenderButton()->isEnabled()) << "the move still waits";
}

// Takes the same copies as the test with the stop, but lets the job run into an error by itself;
// disk, processor and panel must again hold the reviewed state.
TEST_F(ReviewWorkKeptTest, AFailedFreshRenderKeepsTheReviewOnDiskAndInTheWindow) {
  ContentView &view = makeView();
  ReviewPanel *panel = loadProject(view);
  ASSERT_NE(panel, nullptr);
  moveSecondWindow(view);
  const MiravelProject reviewed = *view.processor().project();
  const QByteArray projectBytes = contents(projectFilePath(output));
  const QMap<QString, QByteArray> cacheBytes = folderContents(reviewed.cacheDirectoryPath);
  // An ffmpeg that fails whatever it is asked.
  const QString failing = folder_.filePath(QStringLiteral("ffmpeg"));
  QFile script(failing);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write("#!/bin/sh\nexit 1\n");
  script.close();
  // A newly written file is not executable, and without that right the script could not be started
  // at all.
  script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  view.settingsBinding()->edit([&](RenderSettings &s) { s.ffmpegExecutable = failing; });

  view.form()->actions()->startButton()->click();
  QMessageBox *question = view.freshRenderQuestion();
  ASSERT_NE(question, nullptr);
  buttonTitled(question, QStringLiteral("Neu rendern"))->click();
  view.processor().waitForJob();
  settle();

  // Just the kind is compared, so the wording of the failure message is free to change.
  ASSERT_EQ(view.processor().state().kind, RenderState::Kind::failed);
  EXPECT_EQ(contents(projectFilePath(output)), projectBytes);
  EXPECT_EQ(folderContents(reviewed.cacheDirectoryPath), cacheBytes);
  ASSERT_TRUE(view.processor().project().has_value());
  EXPECT_EQ(*view.processor().project(), reviewed);
  ASSERT_NE(view.reviewPanel(), nullptr);
  EXPECT_EQ(view.reviewPanel()->shownClip()->segmentStart, reviewed.clips[1].segmentStart);
}

TEST_F(ReviewWorkKeptTest, ACaptionChangeOffersTheReRenderOfEveryClipAJoinSettingDoesNot) {
  ContentView &view = makeView();
  ReviewPanel *panel = loadProject(view);
  ASSERT_NE(panel, nullptr);
  QLabel *notice = panel->settingsChangedNotice();
  // isVisibleTo() asks whether the notice would show if the panel did, so the answer does not
  // depend on the panel being on screen.
  EXPECT_FALSE(notice->isVisibleTo(panel));
  EXPECT_FALSE(panel->rerenderButton()->isEnabled());

  view.settingsBinding()->edit([](RenderSettings &s) { s.transitionLength = 0.2; });
  EXPECT_FALSE(notice->isVisibleTo(panel)) << "a fade only changes the join, not the clips";
  // Back to the rendered value, so that the caption mode is the one setting that differs from here
  // on.
  view.settingsBinding()->edit([](RenderSettings &s) { s.transitionLength = 0; });

  view.settingsBinding()->edit([](RenderSettings &s) { s.captionMode = CaptionMode::date; });
  EXPECT_TRUE(notice->isVisibleTo(panel));
  EXPECT_TRUE(notice->text().contains(QStringLiteral("passen nicht mehr zu den Einstellungen")));
  ASSERT_TRUE(panel->rerenderButton()->isEnabled());
  saveScreenshot(panel, QStringLiteral("review-settings-changed"));

  // Keyed by clip id rather than by path, because a re-render may store a clip under another name.
  std::map<QString, QDateTime> before;
  for (const MiravelProjectClip &clip : view.processor().project()->clips) {
    before[clip.id.toString()] =
        QFileInfo(clip.normalizedClipPath).fileTime(QFileDevice::FileModificationTime);
  }
  panel->rerenderButton()->click();
  view.processor().waitForJob();
  settle();
  ASSERT_EQ(view.processor().state(), RenderState::finished(output))
      << view.processor().logs().join('\n').toStdString();
  for (const MiravelProjectClip &clip : view.processor().project()->clips) {
    // A clip taken over unchanged would keep its time, so a different time shows that its file was
    // written again.
    EXPECT_NE(QFileInfo(clip.normalizedClipPath).fileTime(QFileDevice::FileModificationTime),
              before[clip.id.toString()])
        << clip.displayName.toStdString() << " is made again with captions";
  }
  EXPECT_FALSE(view.reviewPanel()->settingsChangedNotice()->isVisibleTo(view.reviewPanel()));
  EXPECT_FALSE(view.reviewPanel()->rerenderButton()->isEnabled());
}

} // namespace
