/*
 * Drives the main window through its widgets and checks the settings, processor state, log, status
 * header, review panel and dialogs that result. A typical test builds the window with makeView,
 * passing its own job body where no real render is wanted, clicks a button, blocks in waitForJob
 * until the job has ended and calls settle before it looks for dialogs. Answers of the file panels
 * are put into panels_ before the click that opens them. Jobs that have to stay running are built
 * from held_ and go on after its release. Settings are saved with a delay, so tests flush the
 * saver before they read the file back.
 */
#include "ContentViewFixture.h"

#include "ReviewFixtures.h"

#include "support/TestMedia.h"
#include "tools/VideoProcessingError.h"
#include "ui/ActionSection.h"
#include "ui/ChoiceRow.h"
#include "ui/ClipList.h"
#include "ui/ClipListModel.h"
#include "ui/FilesSection.h"
#include "ui/HardwareEncoderCheck.h"
#include "ui/LogView.h"
#include "ui/MiddleElidedLabel.h"
#include "ui/OutputSection.h"
#include "ui/ParametersSection.h"
#include "ui/PickerRow.h"
#include "ui/ResizableVerticalStack.h"
#include "ui/ReviewPanel.h"
#include "ui/SettingsBinding.h"
#include "ui/SettingsForm.h"
#include "ui/SettingsSaver.h"
#include "ui/SettingsSection.h"
#include "ui/StatusHeader.h"
#include "ui/StepperRow.h"
#include "ui/VariantChooser.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

using namespace ReviewFixtures;

// Input and output lie in different folders on purpose: a test can then tell which of the two a
// file panel starts from.
RenderSettings settingsWithPaths() {
  RenderSettings settings;
  settings.inputFolder = QStringLiteral("/Videos/Kind");
  settings.outputFile = QStringLiteral("/Videos/Film/out.mp4");
  return settings;
}

// The file name is fixed, so a second call with the same folder overwrites the first project. The
// file is closed when the function returns, which puts the whole content on disk before the caller
// loads it.
QString writeProjectFile(const QTemporaryDir &folder, const MiravelProject &project) {
  const QString path = folder.filePath(QStringLiteral("out.miravel-project.json"));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(encodeProject(project));
  return path;
}

// Looks a button up by its text, because the order of a message box's buttons depends on the
// platform. The title is read as UTF-8, which the umlaut in "Zurücksetzen" needs. Without a match
// the test is marked as failed and the first button is returned, so the caller's click still has a
// target. The box must therefore have at least one button.
QAbstractButton *buttonTitled(QMessageBox *box, const char *title) {
  for (QAbstractButton *button : box->buttons()) {
    if (button->text() == QString::fromUtf8(title)) {
      return button;
    }
  }
  ADD_FAILURE() << "no button " << title;
  return box->buttons().front();
}

// Takes the film's path from the project itself, so the two parts of the outcome cannot disagree.
RenderOutcome outcomeWith(const MiravelProject &project) {
  return RenderOutcome{project.outputFilePath, project};
}

TEST_F(ContentViewTest, AnUnreadableSettingsFileIsKeptAsideAndToldOnceInTheLog) {
  SettingsStore::save(settingsWithPaths());
  QFile stored(SettingsStore::settingsFilePath());
  ASSERT_TRUE(stored.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The object is cut off after its first entry, so it does not parse as JSON.
  stored.write("{\"fps\": 30,");
  // The window reads this file while it is built, so the bytes have to be written out before
  // makeView.
  stored.close();
  ContentView &view = makeView();
  EXPECT_EQ(view.settings(), RenderSettings{});
  const QStringList told = view.logView()->lines().filter(QStringLiteral("war nicht lesbar"));
  ASSERT_EQ(told.size(), 1) << view.logView()->lines().join('\n').toStdString();
  // Splits the message at its quotation marks and takes field 3, the text inside the second quoted
  // pair. In a "x" b "y" c the fields 0 to 4 are a, x, b, y and c, so field 3 is y.
  const QString copyPath = told.first().section(QLatin1Char('"'), 3, 3);
  QFile copy(copyPath);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << copyPath.toStdString();
  // The copy must hold the broken bytes unchanged, so that nothing the user had in the file is
  // lost.
  EXPECT_EQ(copy.readAll(), QByteArray("{\"fps\": 30,"));
}

TEST_F(ContentViewTest, StartsFromTheStoredSettingsAndStoresEveryEdit) {
  RenderSettings stored = settingsWithPaths();
  stored.crf = 33;
  SettingsStore::save(stored);
  ContentView &view = makeView();
  EXPECT_EQ(view.settings(), stored);
  // The rows are checked as well as the record: settings that were loaded but not shown would pass
  // the comparison above.
  EXPECT_EQ(view.form()->parameters()->crfRow()->valueText(), "33");
  EXPECT_EQ(view.form()->files()->inputRow()->valueText(), "/Videos/Kind");

  view.form()->parameters()->crfRow()->stepUp();
  // Writes the pending change at once. Without the flush the file could still hold 33, because an
  // edit is saved only after a pause.
  view.settingsSaver()->flush();
  EXPECT_EQ(SettingsStore::load().crf, 34);
  view.form()->output()->duplicatesRow()->comboBox()->setCurrentIndex(
      optionIndex(DuplicateClipSelection::longest));
  view.settingsSaver()->flush();
  EXPECT_EQ(SettingsStore::load().duplicateClipSelection, DuplicateClipSelection::longest);
  saveScreenshot(&view, QStringLiteral("content-view"));
}

TEST_F(ContentViewTest, AFreshSettingsFileStartsWithTheCpuEncoder) {
  ContentView &view = makeView();
  EXPECT_EQ(view.settings().videoEncoder, VideoEncoder::x264);
  EXPECT_EQ(view.form()->output()->encoderRow()->comboBox()->currentText(), "CPU: libx264");
  // The bitrate row belongs to the hardware encoder and stays hidden while the CPU encoder is
  // chosen.
  EXPECT_FALSE(view.form()->output()->bitrateRow()->isVisibleTo(view.form()));
}

// Two small scripts take the place of ffmpeg and print encoder lists, one with the hardware
// encoder and one without. The test thus gives the same result whatever the machine's own ffmpeg
// offers.
TEST_F(ContentViewTest, TheHardwareRowsFollowWhatTheChosenFFmpegLists) {
  const QString listing =
      QStringLiteral(" V....D libx264              libx264 H.264 (codec h264)\n");
  const QString without = TestMedia::writeScript(folder_.filePath(QStringLiteral("ffmpeg-ohne")),
                                                 QStringLiteral("printf '%1'").arg(listing));
  // The %1 is filled in before the script is written, so printf never sees it. The doubled
  // backslash leaves a \n for printf to turn into a line end, while the listing brings its own
  // real line break.
  const QString with = TestMedia::writeScript(
      folder_.filePath(QStringLiteral("ffmpeg-mit")),
      QStringLiteral("printf '%1 V....D h264_videotoolbox    VideoToolbox H.264 Encoder\\n'")
          .arg(listing));
  RenderSettings stored;
  stored.ffmpegExecutable = with;
  SettingsStore::save(stored);
  ContentView &view = makeView();
  OutputSection *output = view.form()->output();
  // The spy can be attached only once the window exists, so the test relies on the first answer
  // coming later, from the event loop.
  QSignalSpy answers(view.hardwareEncoderCheck(), &HardwareEncoderCheck::answered);
  ASSERT_TRUE(answers.wait());
  // takeFirst also removes the answer from the spy, which leaves it empty for the second check
  // below.
  EXPECT_TRUE(answers.takeFirst().at(0).toBool());
  ASSERT_EQ(output->encoderRow()->comboBox()->count(), 2);
  output->encoderRow()->comboBox()->setCurrentIndex(1);
  EXPECT_EQ(view.settings().videoEncoder, VideoEncoder::videoToolbox);
  EXPECT_TRUE(output->bitrateRow()->isVisibleTo(view.form()));

  // Changing the executable starts a new check, although the hardware encoder is still the chosen
  // one at this point.
  view.settingsBinding()->edit([&](RenderSettings &s) { s.ffmpegExecutable = without; });
  ASSERT_TRUE(answers.wait());
  EXPECT_FALSE(answers.takeFirst().at(0).toBool());
  EXPECT_FALSE(output->bitrateRow()->isVisibleTo(view.form()));
  // Once the CPU encoder is picked, the hardware entry is gone from the list and a single entry
  // remains.
  output->encoderRow()->comboBox()->setCurrentIndex(0);
  EXPECT_EQ(output->encoderRow()->comboBox()->count(), 1) << "no way back to a missing encoder";
}

TEST_F(ContentViewTest, ABurstOfChangesIsSavedOnceWithTheLastValue) {
  ContentView &view = makeView();
  QSignalSpy saves(view.settingsSaver(), &SettingsSaver::saved);
  // The loop never returns to the event loop, so a delayed save has no chance to run between two
  // steps. That is why no file may exist right after it.
  for (int i = 0; i < 20; ++i) {
    view.form()->parameters()->crfRow()->stepUp();
  }
  EXPECT_FALSE(QFile::exists(SettingsStore::settingsFilePath())) << "nothing written on the way";
  ASSERT_TRUE(saves.wait());
  EXPECT_EQ(saves.size(), 1);
  // The single save must carry the value after the last step, not one from the middle of the
  // burst.
  EXPECT_EQ(SettingsStore::load().crf, 40);
}

TEST_F(ContentViewTest, DefaultsStoresTheFactoryRecordWithoutPaths) {
  ContentView &view = makeView();
  ASSERT_FALSE(QFile::exists(SettingsStore::settingsFilePath()));
  // No path is set yet, so there is nothing worth asking about and the defaults are stored
  // straight away. The file appears even though the settings already equal the defaults.
  view.form()->actions()->defaultsButton()->click();
  view.settingsSaver()->flush();
  EXPECT_TRUE(QFile::exists(SettingsStore::settingsFilePath()));

  // With paths set, it asks first; keeping them changes nothing.
  view.settingsBinding()->replace(settingsWithPaths());
  view.form()->actions()->defaultsButton()->click();
  QMessageBox *question = view.defaultsQuestion();
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(question->isVisible());
  EXPECT_EQ(question->text(), "Alle Einstellungen auf Werkseinstellungen zurücksetzen?");
  saveScreenshot(question, QStringLiteral("defaults-question"));
  question->button(QMessageBox::NoButton);
  // The dialog does not block the click that opened it, so the test can answer it from here.
  buttonTitled(question, "Abbrechen")->click();
  settle();
  EXPECT_EQ(view.settings(), settingsWithPaths());

  view.form()->actions()->defaultsButton()->click();
  // The first dialog was answered, so the window is asked for its question again instead of
  // reusing the old pointer.
  ASSERT_NE(view.defaultsQuestion(), nullptr);
  buttonTitled(view.defaultsQuestion(), "Zurücksetzen")->click();
  view.settingsSaver()->flush();
  // A default record has no paths, so this also proves that the input folder and the output file
  // were cleared, both on disk and in the window.
  EXPECT_EQ(SettingsStore::load(), RenderSettings{});
  EXPECT_EQ(view.settings(), RenderSettings{});
  EXPECT_EQ(view.form()->files()->outputRow()->valueText(), "Nicht gewählt");
}

TEST_F(ContentViewTest, SettingsTheRenderRejectsReachTheErrorAlert) {
  ContentView &view = makeView();
  view.settingsBinding()->edit([](RenderSettings &s) {
    s = settingsWithPaths();
    // A transition has to be shorter than the target length of a clip, and 5 is not shorter than
    // the default one. The start button still works; the refusal comes from the job and reaches
    // the user as an alert.
    s.transitionLength = 5;
  });
  view.form()->actions()->startButton()->click();
  view.processor().waitForJob();
  settle();

  QMessageBox *alert = view.errorAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(alert->windowTitle(), "Miravel");
  EXPECT_EQ(alert->text(), "Die Übergangslänge muss kleiner als die Ziellänge pro Clip sein.");
  ASSERT_EQ(alert->buttons().size(), 1);
  EXPECT_EQ(alert->buttons().front()->text(), "OK");
  EXPECT_EQ(alert->buttonRole(alert->buttons().front()), QMessageBox::RejectRole);
  saveScreenshot(alert, QStringLiteral("error-alert"));

  // Closing the alert is what ends the failed state: the processor goes back to idle and the
  // window no longer holds a box.
  alert->buttons().front()->click();
  settle();
  EXPECT_EQ(view.processor().state(), RenderState::idle());
  EXPECT_EQ(view.errorAlert(), nullptr);
}

TEST_F(ContentViewTest, WhileRunningOnlyStopIsOffered) {
  // The job body is held until the release below and then throws the cancelled error. This
  // stretches the time between the stop click and the end of the job, so that the state in between
  // can be checked.
  ContentView &view = makeView(
      held_.body([](JobContext &) -> RenderOutcome { throw VideoProcessingError::cancelled(); }));
  ActionSection *actions = view.form()->actions();
  EXPECT_TRUE(actions->startButton()->isEnabled());
  EXPECT_FALSE(actions->stopButton()->isEnabled());

  actions->startButton()->click();
  // The state changes within the click itself, so no event loop pass is needed before the buttons
  // are checked.
  ASSERT_TRUE(view.processor().state().isRunning());
  EXPECT_FALSE(actions->startButton()->isEnabled());
  EXPECT_FALSE(actions->defaultsButton()->isEnabled());
  EXPECT_TRUE(actions->stopButton()->isEnabled());
  for (SettingsSection *section : view.form()->sections()) {
    EXPECT_FALSE(section->isEnabled()) << section->title().toStdString();
  }

  actions->stopButton()->click();
  // The job is still ending: nothing may be started or changed until it has.
  EXPECT_TRUE(view.processor().isWindingDown());
  EXPECT_EQ(view.statusHeader()->progressTextLabel()->text(), "Wird abgebrochen …");
  // Stop is disabled as well, since a second request could add nothing while the job is already
  // ending.
  EXPECT_FALSE(actions->stopButton()->isEnabled());
  EXPECT_FALSE(actions->startButton()->isEnabled());
  EXPECT_FALSE(actions->defaultsButton()->isEnabled());
  for (SettingsSection *section : view.form()->sections()) {
    EXPECT_FALSE(section->isEnabled()) << section->title().toStdString();
  }

  // The release has to come before waitForJob, which would otherwise wait for a job that is itself
  // still held.
  held_.release();
  view.processor().waitForJob();
  EXPECT_EQ(view.processor().state(), RenderState::cancelled());
  EXPECT_EQ(view.statusHeader()->progressTextLabel()->text(), "Abgebrochen");
  EXPECT_FALSE(actions->stopButton()->isEnabled());
  EXPECT_TRUE(actions->startButton()->isEnabled());
  for (SettingsSection *section : view.form()->sections()) {
    EXPECT_TRUE(section->isEnabled());
  }
  // A cancelled render has no film to offer, so the row with the film's name and buttons stays
  // hidden.
  EXPECT_FALSE(view.statusHeader()->filmRow()->isVisibleTo(view.statusHeader()));
}

TEST_F(ContentViewTest, ShowsProgressLogAndTheReviewOfAFinishedRender) {
  // The last number is the age in weeks: 12 for b.mp4 and 3 for a.mp4. Sorted by rising age a.mp4
  // comes first although it is stored second, which the check of the selected clip relies on.
  const MiravelProject rendered =
      project({clip("b.mp4", 1, 60, 20, 20, 12), clip("a.mp4", 2, 60, 20, 20, 3)});
  // The body refers to the local project by reference, so the job must have ended before the test
  // returns. waitForJob sees to that.
  ContentView &view = makeView([&](JobContext &context, const JobRequest &) {
    context.setProgress(0.375);
    context.setProgressText(QStringLiteral("Normalisiere Clip 1/2"));
    for (int i = 0; i < 300; ++i) {
      context.appendLog(QStringLiteral("Zeile %1").arg(i));
    }
    return outcomeWith(rendered);
  });
  view.settingsBinding()->edit([](RenderSettings &s) { s.sortMode = SortMode::ageWeeksAscending; });
  EXPECT_EQ(view.reviewPanel(), nullptr);
  view.form()->actions()->startButton()->click();
  view.processor().waitForJob();
  settle();

  // The job never reported more than 0.375, so the full percentage comes from the successful end
  // of the job.
  EXPECT_EQ(view.statusHeader()->percentLabel()->text(), "100 %");
  EXPECT_EQ(view.statusHeader()->progressTextLabel()->text(), "Fertig");
  EXPECT_EQ(view.progressBar()->value(), view.progressBar()->maximum());
  // The job wrote 300 lines; the one extra line does not come from this body.
  EXPECT_EQ(view.logView()->shownLines().size(), 301);
  QScrollBar *scroll = view.logView()->text()->verticalScrollBar();
  EXPECT_EQ(scroll->value(), scroll->maximum()) << "the last line is on screen";

  ASSERT_NE(view.reviewPanel(), nullptr);
  ASSERT_NE(view.reviewStack(), nullptr);
  EXPECT_GT(view.reviewStack()->heights().top, view.reviewStack()->heights().bottom);
  // With a review to show, the log shares a splitter with it: the review lies on top and gets more
  // height, the log goes below.
  EXPECT_EQ(view.reviewStack()->bottomContent(), view.logView());
  // The first clip in review order (by age) is selected.
  EXPECT_EQ(view.selectedClipId(), rendered.clips[1].id);
  // The film is named, with its buttons, where the status is.
  StatusHeader *status = view.statusHeader();
  EXPECT_TRUE(status->filmRow()->isVisibleTo(status));
  EXPECT_EQ(status->filmLabel()->text(), rendered.outputFilePath);
  EXPECT_EQ(status->revealButton()->text(), "Im Dateimanager anzeigen");
  EXPECT_EQ(status->playButton()->text(), "Abspielen");
  saveScreenshot(&view, QStringLiteral("finished-render"));

  view.form()->actions()->defaultsButton()->click();
  // The row describes the render that has finished, not the current settings, so resetting those
  // must not hide it.
  EXPECT_TRUE(status->filmRow()->isVisibleTo(status));
}

TEST_F(ContentViewTest, TheWindowTitleShowsTheProgressOnlyWhileARenderRuns) {
  // Reports its progress first and then enters the held body, so the job stays at 0.423 for as
  // long as the test looks at it.
  ContentView &view = makeView([this, body = held_.body([](JobContext &) -> RenderOutcome {
    throw VideoProcessingError::cancelled();
  })](JobContext &context, const JobRequest &request) {
    context.setProgress(0.423);
    return body(context, request);
  });
  EXPECT_EQ(view.window()->windowTitle(), QString());
  QSignalSpy progress(&view.processor(), &VideoProcessor::progressChanged);
  view.form()->actions()->startButton()->click();
  // The value is tested before each wait, because it may have arrived already and then no further
  // signal would follow. A wait that times out after 60 seconds ends the loop, and the title check
  // below fails instead of hanging.
  while (view.processor().progress() < 0.4 && progress.wait(60000)) {
  }
  // 0.423 is shown as a whole percentage, 42. The title is empty before the start and again after
  // the end, so it never keeps an old value.
  EXPECT_EQ(view.window()->windowTitle(), QStringLiteral("42 % – Miravel"));

  view.form()->actions()->stopButton()->click();
  held_.release();
  view.processor().waitForJob();
  EXPECT_EQ(view.window()->windowTitle(), QString());
  EXPECT_FALSE(view.statusHeader()->timeLeftLabel()->isVisibleTo(view.statusHeader()));
}

TEST_F(ContentViewTest, ProgressAndWarningArriveWhileTheJobRuns) {
  ContentView &view = makeView([this, body = held_.body([](JobContext &) -> RenderOutcome {
    throw VideoProcessingError::cancelled();
  })](JobContext &context, const JobRequest &request) {
    // Half a percent, which has to show as 0 %, not be rounded up to 1 %.
    context.setProgress(0.005);
    context.setWarningText(QStringLiteral("Warnung: vidstab fehlt, Deshake wird verwendet."));
    return body(context, request);
  });
  QSignalSpy warnings(&view.processor(), &VideoProcessor::warningTextChanged);
  view.form()->actions()->startButton()->click();
  // The progress was posted before the warning, so both have arrived with it.
  while (!view.processor().warningText() && warnings.wait(60000)) {
  }
  EXPECT_EQ(view.statusHeader()->percentLabel()->text(), "0 %");
  EXPECT_TRUE(view.statusHeader()->warningLabel()->isVisibleTo(view.statusHeader()));
  EXPECT_EQ(view.statusHeader()->warningLabel()->text(),
            "Warnung: vidstab fehlt, Deshake wird verwendet.");
  view.form()->actions()->stopButton()->click();
  held_.release();
  view.processor().waitForJob();
  view.form()->actions()->startButton()->click();
  // A new start clears the warning of the run before. The check follows the click with no event
  // loop pass in between, so the second job's own warning, which is posted, cannot have been shown
  // yet.
  EXPECT_FALSE(view.statusHeader()->warningLabel()->isVisibleTo(view.statusHeader()));
  view.form()->actions()->stopButton()->click();
}

TEST_F(ContentViewTest, LoadingAProjectSetsPathsAndSelectsItsFirstClip) {
  ContentView &view = makeView();
  view.settingsBinding()->replace(settingsWithPaths());
  const MiravelProject stored = project({clip("b.mp4", 1), clip("a.mp4", 2)});
  // The panel's answer must be in place before the click, because the click asks for it at once.
  panels_->projectFile = writeProjectFile(folder_, stored);
  view.form()->files()->projectButton()->click();
  view.processor().waitForJob();

  // The panel starts in the folder of the output file set so far, not in the input folder.
  EXPECT_EQ(panels_->projectStartFolder, "/Videos/Film");
  // The output path now comes from the loaded project, and the flush below shows that it is saved
  // like an edit made by hand.
  EXPECT_EQ(view.settings().outputFile, stored.outputFilePath);
  EXPECT_EQ(view.settings().inputFolder, QStringLiteral("/Videos/Kind"));
  view.settingsSaver()->flush();
  EXPECT_EQ(SettingsStore::load().outputFile, stored.outputFilePath);
  // The first clip as stored, even where the review order starts elsewhere.
  EXPECT_EQ(view.selectedClipId(), stored.clips[0].id);
  ASSERT_NE(view.reviewPanel(), nullptr);
  EXPECT_EQ(view.reviewPanel()->shownClip()->id, stored.clips[0].id);
  EXPECT_EQ(view.processor().state().kind, RenderState::Kind::finished);

  // Overwrites the same file with a project that has no clips. Loading it leaves neither an input
  // folder nor a selected clip, so nothing of the previous project stays behind.
  panels_->projectFile = writeProjectFile(folder_, project({}));
  view.form()->files()->projectButton()->click();
  view.processor().waitForJob();
  EXPECT_FALSE(view.settings().inputFolder);
  EXPECT_FALSE(view.selectedClipId());
}

TEST_F(ContentViewTest, AProjectThatCannotBeLoadedChangesNoSetting) {
  ContentView &view = makeView();
  view.settingsBinding()->replace(settingsWithPaths());
  const QString broken = folder_.filePath(QStringLiteral("kaputt.miravel-project.json"));
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("kein JSON");
  file.close();
  panels_->projectFile = broken;
  view.form()->files()->projectButton()->click();
  view.processor().waitForJob();
  settle();
  // Loading sets paths only after the project has been read, so a failure must leave the whole
  // record as it was.
  EXPECT_EQ(view.settings(), settingsWithPaths());
  EXPECT_EQ(view.processor().state().kind, RenderState::Kind::failed);
  ASSERT_NE(view.errorAlert(), nullptr);
  // Only the beginning is compared, since the detail behind it depends on how the reading failed.
  EXPECT_TRUE(view.errorAlert()->text().startsWith("Projekt konnte nicht geladen werden: "));
}

TEST_F(ContentViewTest, AFolderOrAProjectDroppedOnTheWindowIsOpened) {
  ContentView &view = makeView();
  // Whether the window takes the drag; the drop follows either way, as a careless source may.
  const auto drop = [&](const QString &path) {
    // The events keep only a pointer to this data. sendEvent delivers them before it returns, so a
    // local object lives long enough for both.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &enter);
    QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &dropped);
    settle();
    return enter.isAccepted();
  };
  QDir(folder_.path()).mkdir(QStringLiteral("Kind"));
  const QString videos = folder_.filePath(QStringLiteral("Kind"));
  EXPECT_TRUE(drop(videos));
  EXPECT_EQ(view.settings().inputFolder, videos);

  const MiravelProject stored = project({clip("a.mp4", 1)});
  EXPECT_TRUE(drop(writeProjectFile(folder_, stored)));
  // A dropped folder changes the settings directly, while a dropped project is loaded by a job
  // that has to end first.
  view.processor().waitForJob();
  EXPECT_EQ(view.settings().outputFile, stored.outputFilePath);
  EXPECT_NE(view.reviewPanel(), nullptr);

  QFile note(folder_.filePath(QStringLiteral("notiz.txt")));
  ASSERT_TRUE(note.open(QIODevice::WriteOnly));
  note.close();
  const RenderSettings before = view.settings();
  // Whether the drag was accepted is left open here. What counts is that the drop changes no
  // setting and tells the user why.
  drop(note.fileName());
  EXPECT_EQ(view.settings(), before);
  ASSERT_NE(view.notice(), nullptr);
  EXPECT_TRUE(view.notice()->text().contains("weder ein Ordner noch eine Miravel-Projektdatei"))
      << view.notice()->text().toStdString();
}

TEST_F(ContentViewTest, TheInputPanelOpensInTheInputFolderNotTheWorkingFolder) {
  ContentView &view = makeView();
  // No folder is put into panels_, so the panel returns nothing and the click changes no setting.
  // Only the start folder it was given is of interest: the home folder as long as no input is set.
  view.form()->files()->inputRow()->button()->click();
  EXPECT_EQ(panels_->inputStartFolder, QDir::homePath());
  view.settingsBinding()->replace(settingsWithPaths());
  view.form()->files()->inputRow()->button()->click();
  EXPECT_EQ(panels_->inputStartFolder, "/Videos/Kind");
}

TEST_F(ContentViewTest, TheSavePanelProposesANameAndAddsTheExtension) {
  ContentView &view = makeView();
  // A name without an extension: "film" must be stored as "film.mp4".
  panels_->outputFile = folder_.filePath(QStringLiteral("film"));
  view.form()->files()->outputRow()->button()->click();
  EXPECT_EQ(panels_->proposedOutputPath, QDir::home().filePath("Nelvo_Miravel.mp4"));
  EXPECT_EQ(view.settings().outputFile, folder_.filePath(QStringLiteral("film.mp4")));

  // An extension typed by the user is kept, so "film.mov" does not become "film.mov.mp4". The
  // panel now proposes the current output file in place of the default name.
  panels_->outputFile = folder_.filePath(QStringLiteral("film.mov"));
  view.form()->files()->outputRow()->button()->click();
  EXPECT_EQ(panels_->proposedOutputPath, folder_.filePath(QStringLiteral("film.mp4")));
  EXPECT_EQ(view.settings().outputFile, folder_.filePath(QStringLiteral("film.mov")));

  // An empty answer means the panel was cancelled, and the earlier choice has to survive that.
  panels_->outputFile.reset();
  view.form()->files()->outputRow()->button()->click();
  EXPECT_EQ(view.settings().outputFile, folder_.filePath(QStringLiteral("film.mov")));
}

TEST_F(ContentViewTest, FolderAndToolPanelsSetTheirPaths) {
  ContentView &view = makeView();
  panels_->inputFolder = folder_.path();
  view.form()->files()->inputRow()->button()->click();
  EXPECT_EQ(view.settings().inputFolder, folder_.path());
  panels_->tool = QStringLiteral("/opt/ff/ffprobe");
  view.selectTool(ExternalTool::ffprobe);
  EXPECT_EQ(view.settings().ffprobeExecutable, QStringLiteral("/opt/ff/ffprobe"));
  // Choosing one tool must not touch the path of the other, which is still unset.
  EXPECT_FALSE(view.settings().ffmpegExecutable);
}

TEST_F(ContentViewTest, AnotherSortModeReordersTheLoadedProject) {
  ContentView &view = makeView();
  panels_->projectFile = writeProjectFile(
      folder_, project({clip("a.mp4", 1, 60, 20, 20, 30), clip("b.mp4", 2, 60, 20, 20, 4)}));
  view.form()->files()->projectButton()->click();
  view.processor().waitForJob();
  // The ages are 30 and 4 weeks, so sorting by rising age swaps the two clips. The list and the
  // project are both checked, since they have to show the same order.
  view.form()->output()->sortRow()->comboBox()->setCurrentIndex(
      optionIndex(SortMode::ageWeeksAscending));
  ASSERT_TRUE(view.processor().project());
  EXPECT_EQ(names(view.processor().project()->clips), QStringList({"b.mp4", "a.mp4"}));
  EXPECT_EQ(view.reviewPanel()->clipList()->clipModel()->clipAt(0)->displayName, "b.mp4");
}

TEST_F(ContentViewTest, AReSortOffersTheReRenderWhichJoinsInTheShownOrder) {
  // Filled by the job and read only after waitForJob, so the two never use it at the same time.
  std::optional<MiravelProject> joined;
  ContentView &view = makeView([&joined](JobContext &, const JobRequest &request) {
    joined = request.project;
    return outcomeWith(*request.project);
  });
  MiravelProject rendered =
      project({clip("a.mp4", 1, 60, 20, 20, 30), clip("b.mp4", 2, 60, 20, 20, 4)});
  // Opening for writing creates an empty file at each clip's path. The clips then count as
  // rendered, and whether the button is enabled depends on the new order alone.
  for (MiravelProjectClip &c : rendered.clips) {
    c.normalizedClipPath = folder_.filePath(QStringLiteral("clip_%1.mp4").arg(c.index));
    QFile cached(c.normalizedClipPath);
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
  }
  panels_->projectFile = writeProjectFile(folder_, rendered);
  view.form()->files()->projectButton()->click();
  view.processor().waitForJob();
  ASSERT_NE(view.reviewPanel(), nullptr);
  EXPECT_FALSE(view.reviewPanel()->rerenderButton()->isEnabled()) << "nothing changed yet";

  view.form()->output()->sortRow()->comboBox()->setCurrentIndex(
      optionIndex(SortMode::ageWeeksAscending));
  ASSERT_TRUE(view.reviewPanel()->rerenderButton()->isEnabled());
  view.reviewPanel()->rerenderButton()->click();
  view.processor().waitForJob();
  ASSERT_TRUE(joined);
  // The request must carry the re-sorted clips. Passing on the order of the file would join a film
  // that differs from the list on screen.
  EXPECT_EQ(names(joined->clips), QStringList({"b.mp4", "a.mp4"}));
  settle();
  EXPECT_EQ(names(view.processor().project()->clips), QStringList({"b.mp4", "a.mp4"}));
}

TEST_F(ContentViewTest, TheChosenVariantReplacesTheClipsSource) {
  ContentView &view = makeView();
  MiravelProjectClip takes = clip("Tag 01.mp4", 1, 30, 5, 20);
  // The first variant has the clip's own source path, which makes it the one the chooser shows as
  // selected.
  takes.variants = std::vector<MiravelClipVariant>{variant(takes.sourcePath, 30),
                                                   variant("/Videos/Kind/Tag 02.mp4", 15),
                                                   variant("/Videos/Kind/Tag 03.mp4", 40)};
  panels_->projectFile = writeProjectFile(folder_, project({takes}));
  view.form()->files()->projectButton()->click();
  view.processor().waitForJob();
  ASSERT_NE(view.reviewPanel(), nullptr);

  // The signal is emitted directly, so the test depends on the window's answer to it and not on
  // where the panel has its button.
  emit view.reviewPanel()->variantChooserRequested(takes);
  VariantChooser *chooser = view.variantChooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(chooser->isVisible());
  EXPECT_EQ(chooser->windowModality(), Qt::WindowModal);
  EXPECT_GE(chooser->width(), 560);
  EXPECT_GE(chooser->height(), 420);
  EXPECT_EQ(chooser->selectedVariantId(), takes.variants->at(0).id);
  saveScreenshot(chooser, QStringLiteral("variant-chooser"));

  // Index 1 is the second variant, Tag 02. Using it closes the chooser and marks the clip for
  // rendering, because its finished file still comes from the old source.
  chooser->useButton(1)->click();
  settle();
  EXPECT_EQ(view.variantChooser(), nullptr);
  const MiravelProjectClip switched = view.processor().project()->clips.front();
  EXPECT_EQ(switched.sourcePath, "/Videos/Kind/Tag 02.mp4");
  EXPECT_TRUE(switched.needsRender);
  EXPECT_TRUE(view.reviewPanel()->rerenderButton()->isEnabled());
}

TEST_F(ContentViewTest, ASegmentEditKeepsTheSelection) {
  ContentView &view = makeView();
  const MiravelProject stored = project({clip("a.mp4", 1), clip("b.mp4", 2)});
  panels_->projectFile = writeProjectFile(folder_, stored);
  view.form()->files()->projectButton()->click();
  view.processor().waitForJob();
  // Loading selects the first clip. Selecting the second one makes a selection that the edit
  // resets show up below.
  emit view.reviewPanel()->clipSelected(stored.clips[1].id);
  emit view.reviewPanel()->segmentStartRequested(stored.clips[1].id, 33);
  EXPECT_EQ(view.selectedClipId(), stored.clips[1].id);
  EXPECT_EQ(view.processor().project()->clips[1].segmentStart, 33);
  // The panel must show the edited clip, not the copy it was given before the edit.
  EXPECT_EQ(view.reviewPanel()->shownClip()->segmentStart, 33);
}

} // namespace

namespace {

TEST_F(ContentViewTest, TheLogFollowsTheControllerPastItsLimit) {
  ContentView &view = makeView();
  view.logView()->setDetailsShown(true);
  // Each round adds one line of the program and eight of process output, nine in all, so 200
  // rounds make 1800 lines. The log keeps 1500 and drops the oldest 300: rounds 0 to 32 take up
  // 297 of them, and the other three begin with the program's line of round 33. The first such
  // line left is therefore number 34.
  for (int piece = 0; piece < 200; ++piece) {
    QString text;
    for (int line = 0; line < 8; ++line) {
      // The lines end in a carriage return, as progress output that redraws itself does, and each
      // still counts as a line of its own.
      text += QStringLiteral("frame=%1 fps=30\r").arg(piece * 8 + line);
    }
    view.processor().appendLog(QStringLiteral("Stück %1").arg(piece));
    view.processor().appendProcessOutput(text);
  }
  ASSERT_EQ(view.processor().logs().size(), 1500);
  // The view must drop old lines together with the processor; one that only appended would hold
  // more than the log.
  EXPECT_EQ(view.logView()->lines(), view.processor().logs());
  EXPECT_EQ(view.logView()->text()->toPlainText(), view.processor().logs().join('\n'));

  // Without details only the program's own lines remain, and the whole log copies at once.
  view.logView()->setDetailsShown(false);
  const QStringList own = view.logView()->shownLines();
  ASSERT_FALSE(own.isEmpty());
  EXPECT_TRUE(own.first().endsWith("] Stück 34")) << own.first().toStdString();
  // "Stück 199" has nine characters; what stands before it is the prefix that each line of the
  // program gets.
  EXPECT_EQ(own.last().right(9), "Stück 199");
  view.logView()->text()->selectAll();
  view.logView()->text()->copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), own.join('\n'));
}

TEST_F(ContentViewTest, ALongLogLineWrapsInsteadOfBeingCut) {
  ContentView &view = makeView();
  // A single word of 400 letters offers no space to break at, so wrapping at spaces alone would
  // not keep it inside the view.
  const QString longLine = QStringLiteral("Fehler: ") + QString(400, QLatin1Char('x'));
  view.processor().appendLog(longLine);
  QPlainTextEdit *text = view.logView()->text();
  EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  // A maximum of 0 means that there is nothing to scroll to sideways: no part of the line lies
  // beyond the edge.
  EXPECT_EQ(text->horizontalScrollBar()->maximum(), 0);
  EXPECT_TRUE(text->toPlainText().endsWith(QString(400, QLatin1Char('x'))));
}

TEST_F(ContentViewTest, ChildOutputSplitIntoPiecesShowsAsWholeLines) {
  // The script prints each line in pieces: the first breaks off after the colon, the second after
  // the bracket, with an empty printf in between. A log that took each piece for a line would show
  // four fragments instead of two lines.
  const QString child = TestMedia::writeScript(
      folder_.filePath(QStringLiteral("ffmpeg")),
      QStringLiteral("printf '  major_brand     :'\nprintf ' isom\\n[libx264 @ 0x5581] '\n"
                     "printf ''\nprintf 'frame I:1 Avg QP:20.00\\n'\n"));
  ContentView &view = makeView([child](JobContext &context, const JobRequest &) {
    context.runFFmpeg(child, {});
    return RenderOutcome{};
  });
  // Output of the child process is hidden without details, so the lines below would be missing
  // from shownLines.
  view.logView()->setDetailsShown(true);
  view.form()->actions()->startButton()->click();
  view.processor().waitForJob();
  settle();
  const QStringList shown = view.logView()->shownLines();
  // The leading spaces have to survive, since they are part of the child's line.
  EXPECT_TRUE(shown.contains("  major_brand     : isom"));
  EXPECT_TRUE(shown.contains("[libx264 @ 0x5581] frame I:1 Avg QP:20.00"));
}

TEST_F(ContentViewTest, QuittingDuringARenderAsksAndCancelsCleanlyFirst) {
  ContentView &view = makeView(
      held_.body([](JobContext &) -> RenderOutcome { throw VideoProcessingError::cancelled(); }));
  EXPECT_TRUE(view.mayClose()) << "nothing runs: no question";
  view.form()->actions()->startButton()->click();
  ASSERT_TRUE(view.processor().state().isRunning());

  // mayClose does not wait for the answer. It refuses for now, opens the question and leaves the
  // rest to the buttons.
  EXPECT_FALSE(view.mayClose());
  QMessageBox *question = view.quitQuestion();
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(question->isVisible());
  saveScreenshot(question, QStringLiteral("quit-question"));
  buttonTitled(question, "Weiter rendern")->click();
  settle();
  EXPECT_TRUE(view.processor().state().isRunning()) << "no means the render goes on";

  // Attached before the click, so the signal cannot be missed however quickly the job ends.
  QSignalSpy ready(&view, &ContentView::readyToClose);
  EXPECT_FALSE(view.mayClose());
  buttonTitled(view.quitQuestion(), "Abbrechen und beenden")->click();
  ASSERT_TRUE(ready.wait());
  // readyToClose may come only after the job has ended. The window can then ask again whether it
  // may close, and this time gets a yes without a question.
  EXPECT_FALSE(view.processor().state().isRunning());
  EXPECT_TRUE(view.mayClose());
}

TEST_F(ContentViewTest, ControlReturnStartsTheRender) {
  ContentView &view = makeView(
      held_.body([](JobContext &) -> RenderOutcome { throw VideoProcessingError::cancelled(); }));
  view.activateWindow();
  // Qt matches shortcuts only in the active window, so the key press has to wait until the window
  // is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  // The key goes to the parameters section, not to the start button, which shows that the shortcut
  // works from elsewhere in the window.
  QTest::keyClick(view.form()->parameters(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(view.processor().state().isRunning());
  view.form()->actions()->stopButton()->click();
  held_.release();
  view.processor().waitForJob();
  EXPECT_EQ(view.processor().state(), RenderState::cancelled());
}

} // namespace

namespace {

// Stands in for the desktop's program for local files: takes what is opened.
class OpenedFiles : public QObject {
  Q_OBJECT

public:
  QList<QUrl> urls;

public slots:
  // The desktop services call this slot by its name, so it must stay a slot called open that takes
  // a QUrl. That also requires Q_OBJECT and the moc file included at the end.
  void open(const QUrl &url) { urls.append(url); }
};

// The offscreen platform of the tests has no program that opens files, like a system without a
// file manager or player: the buttons then say so instead of doing nothing. Where a program
// takes the files, the folder (no file manager answering over D-Bus) and the film are opened
// without a word.
TEST_F(ContentViewTest, RevealAndPlaySayWhenNoProgramTakesTheFilm) {
  ContentView &view = makeView();
  panels_->projectFile = writeProjectFile(folder_, project({clip("a.mp4", 1)}));
  view.form()->files()->projectButton()->click();
  view.processor().waitForJob();
  StatusHeader *status = view.statusHeader();
  ASSERT_TRUE(status->filmRow()->isVisibleTo(status));

  // The two messages differ in what they name: revealing opens the folder /Videos, playing opens
  // the film inside it.
  const std::vector<std::pair<QPushButton *, QString>> refusals{
      {status->revealButton(),
       QStringLiteral("Der Ordner „/Videos“ konnte nicht geöffnet werden: Auf diesem System ist "
                      "kein Dateimanager eingerichtet.")},
      {status->playButton(), QStringLiteral("„/Videos/out.mp4“ konnte nicht abgespielt werden: "
                                            "Auf diesem System ist kein Programm zum Abspielen "
                                            "von Videos eingerichtet.")}};
  for (const auto &[button, message] : refusals) {
    button->click();
    // The notice may appear some time after the click, so the test waits for it with the event
    // loop running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.notice() != nullptr; }, 60000))
        << button->text().toStdString();
    EXPECT_EQ(view.notice()->text(), message);
    EXPECT_TRUE(view.notice()->isVisible());
    // The old notice has to be gone before the next click, or the next wait would end at once with
    // the wrong text.
    view.notice()->close();
    settle();
  }

  OpenedFiles opened;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
  // Declared after the receiver and so destroyed before it: the handler is removed while the
  // object still exists, even if an assertion leaves the test early.
  const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
  status->revealButton()->click();
  // Waiting here fixes the order of the list. Without it the film could be taken before the
  // folder, and the comparison below expects the folder first.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.urls.isEmpty(); }, 60000));
  status->playButton()->click();
  EXPECT_EQ(opened.urls, (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/Videos")),
                                      QUrl::fromLocalFile(QStringLiteral("/Videos/out.mp4"))}));
  settle();
  // Once a program has taken the files, no notice may appear, not even after pending events have
  // run.
  EXPECT_EQ(view.notice(), nullptr);
}

} // namespace

#include "content_view_test.moc"
