/*
 * Drives the controller with small job functions in place of real rendering and checks what a user
 * would see: state, progress, log, warnings and project. A job runs beside the test and reports
 * through its JobContext, while the test starts, cancels and finally calls waitForJob before it
 * reads the end result. Gates and blocking child processes hold a job at a known point, so that a
 * cancel or second start arrives at the intended moment. Several cases differ only in whether a
 * stop came before or after the job's child process ended.
 */
#include "model/RenderLog.h"
#include "render/VideoProcessor.h"
#include "tools/VideoProcessingError.h"

#include "support/BlockingStandIn.h"
#include "support/TestApplication.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

// Holds a job body until the test opens it. A job waits at most a minute, so that a test that
// fails before opening it ends instead of hanging in the controller's wait for its job.
class JobGate {
public:
  // The exchange lets only the first call through; a second set_value on the same promise would
  // throw std::future_error.
  void open() {
    if (!opened_.exchange(true)) {
      promise_.set_value();
    }
  }
  // The result of the wait is ignored, so after a minute the job simply carries on as if the gate
  // were open.
  void waitOpen() const { opening_.wait_for(std::chrono::minutes(1)); }

private:
  // Has to stay declared before opening_, whose initializer takes the future from this promise.
  std::promise<void> promise_;
  std::shared_future<void> opening_ = promise_.get_future().share();
  std::atomic<bool> opened_{false};
};

// Settings that differ from the default only in the mode, for the case where the mode decides what
// happens to the project.
RenderSettings photoSettings() {
  RenderSettings settings;
  settings.renderMode = RenderMode::photoMorphing;
  return settings;
}

MiravelProject projectFor(const QString &output) {
  MiravelProject project;
  project.outputFilePath = output;
  project.targetWidth = 1920;
  project.targetHeight = 1080;
  return project;
}

// Waits, processing events, until `condition` holds (at most a minute, for a broken test).
template <typename Condition> bool waitUntil(Condition condition) {
  QElapsedTimer timer;
  timer.start();
  // Events are processed between checks because a plain sleep would keep this thread from handling
  // whatever the controller delivers through its event loop.
  while (!condition() && timer.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return condition();
}

// True if the newest entry is exactly a time stamp such as "[12:34:56] " followed by the message.
// The message is escaped because paths and sentences contain dots, which would otherwise match any
// character.
bool endsWithMessage(const QStringList &logs, const QString &message) {
  return !logs.isEmpty() &&
         QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] ") +
                            QRegularExpression::escape(message) + QStringLiteral("$"))
             .match(logs.last())
             .hasMatch();
}

class ControllerTest : public ::testing::Test {
protected:
  void SetUp() override { ensureCoreApplication(); }
};

} // namespace

TEST_F(ControllerTest, StartsInTheIdleStateWithReadyText) {
  VideoProcessor controller([](JobContext &, const JobRequest &) { return RenderOutcome{}; });
  EXPECT_EQ(controller.state(), RenderState::idle());
  EXPECT_EQ(controller.progressText(), QStringLiteral("Bereit"));
  EXPECT_EQ(controller.progress(), 0.0);
  EXPECT_TRUE(controller.logs().isEmpty());
}

TEST_F(ControllerTest, SuccessfulJobFinishesWithProjectProgressAndLogLine) {
  VideoProcessor controller([](JobContext &context, const JobRequest &) {
    context.setProgress(0.5);
    context.setProgressText(QStringLiteral("Clip 1 von 1"));
    context.appendLog(QStringLiteral("Arbeit"));
    context.appendProcessOutput(QStringLiteral("frame=1\rframe=2\n"));
    return RenderOutcome{QStringLiteral("/out/film.mp4"), projectFor("/out/film.mp4")};
  });
  controller.start(RenderSettings{});
  // Nothing holds this job back, so both checks rely on start switching the state at once and on
  // the job's own progress text and end not showing before waitForJob.
  EXPECT_EQ(controller.state(), RenderState::running());
  EXPECT_EQ(controller.progressText(), QStringLiteral("Vorbereitung"));
  controller.waitForJob();
  EXPECT_EQ(controller.state(), RenderState::finished(QStringLiteral("/out/film.mp4")));
  EXPECT_EQ(controller.progress(), 1.0);
  EXPECT_EQ(controller.progressText(), QStringLiteral("Fertig"));
  ASSERT_TRUE(controller.project().has_value());
  EXPECT_EQ(controller.project()->outputFilePath, QStringLiteral("/out/film.mp4"));
  // The stamped line "Arbeit", two unstamped lines of process output, split at the carriage return
  // as well as at the newline, and the closing "Fertig" line make four.
  ASSERT_EQ(controller.logs().size(), 4);
  EXPECT_TRUE(controller.logs()[0].endsWith(QStringLiteral("] Arbeit")));
  EXPECT_EQ(controller.logs()[1], QStringLiteral("frame=1"));
  EXPECT_EQ(controller.logs()[2], QStringLiteral("frame=2"));
  EXPECT_TRUE(endsWithMessage(controller.logs(), QStringLiteral("Fertig: /out/film.mp4")));
}

TEST_F(ControllerTest, PressingStartTwiceRunsOneJob) {
  // Counter and gate are declared before the controller and so outlive it, which matters because
  // the job refers to both.
  std::atomic<int> runs{0};
  JobGate release;
  VideoProcessor controller([&](JobContext &, const JobRequest &) {
    ++runs;
    release.waitOpen();
    return RenderOutcome{QStringLiteral("/o.mp4"), {}};
  });
  controller.start(RenderSettings{});
  // This line is the evidence: had the second start been accepted and cleared the log, it would be
  // gone. The count is checked before the gate opens, since a finishing job adds a line of its
  // own.
  controller.appendLog(QStringLiteral("während des Jobs"));
  controller.start(RenderSettings{});
  EXPECT_EQ(controller.logs().size(), 1) << "a refused start must not clear the log";
  release.open();
  controller.waitForJob();
  EXPECT_EQ(runs.load(), 1);
}

TEST_F(ControllerTest, FailedJobKeepsProgressAndReportsTheDescription) {
  VideoProcessor controller([](JobContext &context, const JobRequest &) -> RenderOutcome {
    context.setProgress(0.4);
    throw VideoProcessingError::ffmpegFailed(QStringLiteral("Clip 2"), QString());
  });
  controller.start(RenderSettings{});
  controller.waitForJob();
  const QString description =
      QStringLiteral("ffmpeg ist bei Schritt \"Clip 2\" fehlgeschlagen. Details stehen im Log.");
  EXPECT_EQ(controller.state(), RenderState::failed(description));
  // A failure leaves the bar where the job stopped, unlike success, which moves it to 1.0.
  EXPECT_DOUBLE_EQ(controller.progress(), 0.4);
  EXPECT_EQ(controller.progressText(), QStringLiteral("Fehler"));
  EXPECT_TRUE(endsWithMessage(controller.logs(), QStringLiteral("Fehler: ") + description));

  controller.dismissError();
  EXPECT_EQ(controller.state(), RenderState::idle());
}

TEST_F(ControllerTest, CancelOutsideARunningJobChangesNothing) {
  VideoProcessor controller([](JobContext &, const JobRequest &) -> RenderOutcome {
    throw VideoProcessingError::noVideosFound();
  });
  // Cancel is tried in two states without a running job, first idle and later failed; neither may
  // change.
  controller.cancel();
  EXPECT_EQ(controller.state(), RenderState::idle());
  controller.start(RenderSettings{});
  controller.waitForJob();
  const RenderState failed = controller.state();
  const QStringList logs = controller.logs();
  controller.cancel();
  EXPECT_EQ(controller.state(), failed);
  EXPECT_EQ(controller.logs(), logs);
  controller.dismissError();
  // The second call meets the idle state and has to leave it alone.
  controller.dismissError();
  EXPECT_EQ(controller.state(), RenderState::idle());
}

TEST_F(ControllerTest, CancelledJobEndsCancelledNeverFailedAndRemovesItsOwnFolder) {
  QTemporaryDir root;
  const QString workingFolder = root.filePath(QStringLiteral("Miravel-job"));
  VideoProcessor controller([&](JobContext &context, const JobRequest &) -> RenderOutcome {
    QDir().mkpath(workingFolder);
    // Tells the controller which folder belongs to this job; the clean-up after a cancel removes
    // it.
    context.setTemporaryDirectory(workingFolder);
    context.setProgress(0.3);
    // With exec the shell becomes the sleep, so there is one process to stop and no orphan left
    // behind. The echoed word reaches the log and shows the test that the child is alive.
    const ProcessResult result =
        context.runFFmpeg(QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"), QStringLiteral("echo running; exec sleep 30")});
    // If the stopped child comes back as an ordinary result, the job reports an ffmpeg failure.
    // The test expects the cancellation to win over that error.
    throw VideoProcessingError::ffmpegFailed(QStringLiteral("Clip 1"), result.output);
  });
  controller.start(RenderSettings{});
  // Cancelling earlier could hit the job before its folder and child exist, and the checks below
  // would prove nothing.
  ASSERT_TRUE(waitUntil([&] { return controller.logs().contains(QStringLiteral("running")); }));
  controller.cancel();
  EXPECT_TRUE(controller.state().isRunning()) << "the job winds down first";
  EXPECT_TRUE(controller.isWindingDown());
  EXPECT_EQ(controller.progressText(), QStringLiteral("Wird abgebrochen …"));
  controller.waitForJob();
  EXPECT_FALSE(controller.isWindingDown());
  EXPECT_FALSE(controller.service().hasRunningProcess());
  EXPECT_EQ(controller.state(), RenderState::cancelled());
  EXPECT_EQ(controller.progressText(), QStringLiteral("Abgebrochen"));
  EXPECT_DOUBLE_EQ(controller.progress(), 0.3);
  EXPECT_FALSE(QDir(workingFolder).exists());
  EXPECT_EQ(controller.logs().filter(QStringLiteral("Rendern abgebrochen.")).size(), 1)
      << "the clean-up runs once";
  EXPECT_TRUE(controller.logs().filter(QStringLiteral("Fehler:")).isEmpty());
}

// The first job registers a folder and succeeds; the second is cancelled before it registers one.
// The folder remembered from the first run must not be taken for the second job's.
TEST_F(ControllerTest, CancellingBeforeTheFolderExistsNeverRemovesAnEarlierCache) {
  QTemporaryDir root;
  const QString earlierCache = root.filePath(QStringLiteral("film.miravel-cache"));
  // Atomic because the test writes it while the job body reads it on another thread.
  std::atomic<bool> secondJob{false};
  JobGate release;
  VideoProcessor controller([&](JobContext &context, const JobRequest &) {
    if (!secondJob) {
      QDir().mkpath(earlierCache);
      context.setTemporaryDirectory(earlierCache);
      return RenderOutcome{QStringLiteral("/o.mp4"), {}};
    }
    release.waitOpen();
    // The gate opens after the cancel, so this call finds the stop and ends the job. Without it
    // the job could finish normally, having run no child that the stop ended.
    context.checkCancellation();
    return RenderOutcome{QStringLiteral("/o.mp4"), {}};
  });
  controller.start(RenderSettings{});
  controller.waitForJob();
  secondJob = true;
  controller.start(RenderSettings{});
  controller.cancel();
  release.open();
  controller.waitForJob();
  EXPECT_EQ(controller.state(), RenderState::cancelled());
  EXPECT_TRUE(QDir(earlierCache).exists());
}

// The job returns a project both times, so only the photo mode in the settings can be the reason
// that none remains after the second run.
TEST_F(ControllerTest, FinishedPhotoMorphClearsAnEarlierProject) {
  VideoProcessor controller([](JobContext &, const JobRequest &) {
    return RenderOutcome{QStringLiteral("/o.mp4"), projectFor("/o.mp4")};
  });
  controller.start(RenderSettings{});
  controller.waitForJob();
  ASSERT_TRUE(controller.project().has_value());
  controller.start(photoSettings());
  controller.waitForJob();
  EXPECT_FALSE(controller.project().has_value());
}

TEST_F(ControllerTest, ProcessOutputIsCappedAtFifteenHundredEntries) {
  VideoProcessor controller([](JobContext &context, const JobRequest &) {
    // 400 calls of five lines make 2000 entries, 500 more than the log holds.
    for (int i = 0; i < 400; ++i) {
      context.appendProcessOutput(QStringLiteral("a\nb\nc\nd\ne\n"));
    }
    EXPECT_EQ(context.logs().size(), 1500);
    return RenderOutcome{QStringLiteral("/o.mp4"), {}};
  });
  QSignalSpy dropped(&controller, &VideoProcessor::logFrontRemoved);
  controller.start(RenderSettings{});
  controller.waitForJob();
  // 1500 kept entries plus the closing "Fertig" line.
  EXPECT_EQ(controller.logs().size(), 1501) << "the final line is not capped";
  EXPECT_GT(dropped.count(), 0);
}

TEST_F(ControllerTest, RemoveTemporaryFileWarnsInsteadOfFailing) {
  QTemporaryDir root;
  // A folder where the file should be cannot be removed as a file, whoever runs the test.
  const QString blocked = root.filePath(QStringLiteral("clip_0001.mp4"));
  QDir().mkpath(blocked + QStringLiteral("/inner"));
  VideoProcessor controller([&](JobContext &context, const JobRequest &) {
    context.removeTemporaryFile(root.filePath(QStringLiteral("missing.mp4")));
    context.removeTemporaryFile(blocked);
    return RenderOutcome{QStringLiteral("/o.mp4"), {}};
  });
  controller.start(RenderSettings{});
  controller.waitForJob();
  EXPECT_EQ(controller.state(), RenderState::finished(QStringLiteral("/o.mp4")));
  EXPECT_EQ(controller.logs()
                .filter(QStringLiteral("Warnung: Temporäre Datei konnte nicht "
                                       "gelöscht werden: clip_0001.mp4 ("))
                .size(),
            1);
  // The warning and the closing line; the missing file therefore passed without a message.
  EXPECT_EQ(controller.logs().size(), 2);
}

TEST(TransformFileCleanup, RemovesOnlyTransformFilesInAnyCase) {
  QTemporaryDir folder;
  for (const char *name : {"clip_0001.trf", "CLIP_0002.TRF", "clip_0001.mp4"}) {
    QFile file(folder.filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  cleanupTransformFiles(folder.path());
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
            QStringList{QStringLiteral("clip_0001.mp4")});
  // A folder that does not exist has to be tolerated; the call only needs to return.
  cleanupTransformFiles(folder.filePath(QStringLiteral("missing")));
}

// The gate keeps the job alive after the cancel, so the refused actions all fall into the time
// between stop and end. A second start has to leave a warning, a load must not touch the state,
// and a repeated cancel must not start another clean-up.
TEST_F(ControllerTest, WhileAJobWindsDownStartReRenderAndLoadAreRefusedVisibly) {
  QTemporaryDir root;
  std::atomic<int> runs{0};
  JobGate release;
  VideoProcessor controller([&](JobContext &, const JobRequest &) -> RenderOutcome {
    ++runs;
    // A job that takes its time to end after STOP, like a child finishing its write.
    release.waitOpen();
    throw VideoProcessingError::cancelled();
  });
  QSignalSpy windingDown(&controller, &VideoProcessor::windingDownChanged);
  controller.start(RenderSettings{});
  controller.cancel();
  ASSERT_TRUE(controller.isWindingDown());
  EXPECT_TRUE(controller.state().isRunning());
  EXPECT_EQ(controller.progressText(), QStringLiteral("Wird abgebrochen …"));

  controller.start(RenderSettings{});
  ASSERT_TRUE(controller.warningText().has_value()) << "a refused start says so";
  EXPECT_TRUE(controller.warningText()->contains(QStringLiteral("noch beendet")));
  controller.loadProject(root.filePath(QStringLiteral("any.miravel-project.json")));
  EXPECT_TRUE(controller.state().isRunning()) << "a refused load leaves the state alone";
  // Already winding down, so this adds neither a signal nor a second log line, as the counts at
  // the end show.
  controller.cancel();

  release.open();
  controller.waitForJob();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_FALSE(controller.isWindingDown());
  EXPECT_EQ(controller.state(), RenderState::cancelled());
  // One change when the cancel begins the winding down and one when the job has ended.
  EXPECT_EQ(windingDown.count(), 2);
  EXPECT_EQ(controller.logs().filter(QStringLiteral("Rendern abgebrochen.")).size(), 1);
}

// The working folder is a symbolic link to a folder with a user's letter. Clean-up may delete the
// link but must not follow it and empty the target.
TEST_F(ControllerTest, CancellingThroughALinkedWorkingFolderRemovesOnlyTheLink) {
  QTemporaryDir root;
  const QString target = root.filePath(QStringLiteral("Dokumente"));
  QDir().mkpath(target);
  QFile letter(target + QStringLiteral("/brief.txt"));
  ASSERT_TRUE(letter.open(QIODevice::WriteOnly));
  letter.write("Liebe Oma");
  letter.close();
  const QString link = root.filePath(QStringLiteral("film.miravel-cache"));
  ASSERT_TRUE(QFile::link(target, link));
  VideoProcessor controller([&](JobContext &context, const JobRequest &) -> RenderOutcome {
    // Registered before the child starts, so the cancel below finds the link as this job's working
    // folder.
    context.setWorkingFolder(link, WorkingFolderUse::keptByThisJob);
    context.runFFmpeg(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("echo running; exec sleep 30")});
    context.checkCancellation();
    return RenderOutcome{};
  });
  controller.start(RenderSettings{});
  ASSERT_TRUE(waitUntil([&] { return controller.logs().contains(QStringLiteral("running")); }));
  controller.cancel();
  controller.waitForJob();
  EXPECT_EQ(controller.state(), RenderState::cancelled());
  EXPECT_FALSE(QFileInfo(link).isSymLink());
  // Reading the letter through its real path shows that both the target folder and its content
  // survived.
  ASSERT_TRUE(letter.open(QIODevice::ReadOnly));
  EXPECT_EQ(letter.readAll(), QByteArray("Liebe Oma"));
}

// The job writes 25 lines of its own and 2300 lines of child output, 2325 in all. Its own log, cut
// to 1500, has to keep all 25 and the newest 1475 child lines, whereas the window's log drops the
// oldest entries regardless of origin.
TEST_F(ControllerTest, TheJobsLogKeepsEveryOwnLineAndCutsOnlyChildOutput) {
  QStringList seenByTheJob;
  VideoProcessor controller([&](JobContext &context, const JobRequest &) {
    context.appendLog(QStringLiteral("ffmpeg: /usr/bin/ffmpeg"));
    context.appendLog(QStringLiteral("ffprobe: /usr/bin/ffprobe"));
    for (int clip = 1; clip <= 23; ++clip) {
      context.appendLog(QStringLiteral("Normalisiere Clip %1").arg(clip));
      for (int i = 0; i < 100; ++i) {
        context.appendProcessOutput(QStringLiteral("frame=%1 clip %2\n").arg(i).arg(clip));
      }
    }
    // Copied inside the job because the context is only at hand there; the test reads the copy
    // after waitForJob.
    seenByTheJob = context.logs();
    return RenderOutcome{QStringLiteral("/o.mp4"), {}};
  });
  controller.start(RenderSettings{});
  controller.waitForJob();
  ASSERT_EQ(seenByTheJob.size(), maximumLogEntries);
  EXPECT_TRUE(seenByTheJob[0].endsWith(QStringLiteral("] ffmpeg: /usr/bin/ffmpeg")));
  EXPECT_TRUE(seenByTheJob[1].endsWith(QStringLiteral("] ffprobe: /usr/bin/ffprobe")));
  EXPECT_EQ(seenByTheJob.filter(QStringLiteral("] Normalisiere Clip ")).size(), 23);
  EXPECT_EQ(seenByTheJob.last(), QStringLiteral("frame=99 clip 23"));
  // The window keeps its own rule: the newest entries, whatever wrote them.
  EXPECT_EQ(controller.logs().size(), maximumLogEntries + 1);
  EXPECT_FALSE(controller.logs().first().contains(QStringLiteral("ffmpeg: ")));
}

TEST_F(ControllerTest, TheWindowsLogHasTheJobsOrderWithParallelWriters) {
  QStringList seenByTheJob;
  VideoProcessor controller([&](JobContext &context, const JobRequest &) {
    std::vector<std::thread> writers;
    // Four writers with 200 lines each stay below the limit of 1500, so nothing is dropped and the
    // two logs can be compared from their first entry.
    for (int w = 0; w < 4; ++w) {
      writers.emplace_back([&context, w] {
        for (int i = 0; i < 200; ++i) {
          context.appendLog(QStringLiteral("Schreiber %1 Zeile %2").arg(w).arg(i));
        }
      });
    }
    // All writers must have ended before the copy is taken, or it would miss late lines.
    for (std::thread &writer : writers) {
      writer.join();
    }
    seenByTheJob = context.logs();
    return RenderOutcome{QStringLiteral("/o.mp4"), {}};
  });
  controller.start(RenderSettings{});
  controller.waitForJob();
  // The order among the writers differs from run to run; what counts is that both logs agree on
  // it. Only the beginning is compared, because the window also holds the closing line.
  EXPECT_EQ(controller.logs().mid(0, seenByTheJob.size()), seenByTheJob);
}

// The job ignores how its child ended and returns a complete outcome. Since the stop ended that
// child, the outcome may rest on missing data, so it has to count as cancelled and its project
// must not be kept.
TEST_F(ControllerTest, AResultMadeWithoutTheChildThatStopEndedIsACancellation) {
  QTemporaryDir root;
  const BlockingStandIn child(root.path(), QStringLiteral("ffprobe"), QStringLiteral("neu.mp4"));
  VideoProcessor controller([&](JobContext &context, const JobRequest &) {
    // A stage that carries on without what its child would have told it.
    context.service().run(child.path(), {root.filePath(QStringLiteral("neu.mp4"))}, std::nullopt,
                          {}, context.cancellation());
    return RenderOutcome{QStringLiteral("/o.mp4"), projectFor("/o.mp4")};
  });
  controller.start(RenderSettings{});
  // Makes sure that the cancel hits a child that is really running.
  ASSERT_TRUE(child.waitUntilBlocked()) << "the child never started";
  controller.cancel();
  controller.waitForJob();
  EXPECT_EQ(controller.state(), RenderState::cancelled());
  EXPECT_EQ(controller.progressText(), QStringLiteral("Abgebrochen"));
  EXPECT_FALSE(controller.project().has_value());
  EXPECT_TRUE(controller.logs().filter(QStringLiteral("Fertig")).isEmpty());
}

// Counterpart to the case above: the child has ended by itself before the stop, so the result is
// complete and is kept although the job was cancelled.
TEST_F(ControllerTest, AJobWhoseStepsAllEndedBeforeStopStillFinishes) {
  std::atomic<bool> stepsDone{false};
  VideoProcessor controller([&](JobContext &context, const JobRequest &) {
    context.runFFmpeg(QStringLiteral("/bin/true"), {});
    // Set only after the child has returned, so the test cannot cancel while it still runs.
    stepsDone = true;
    // What is left (writing the report, say) runs on while STOP arrives.
    for (int waited = 0; !context.isCancelled() && waited < 60000; waited += 5) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(context.isCancelled()) << "STOP never reached the job";
    return RenderOutcome{QStringLiteral("/o.mp4"), projectFor("/o.mp4")};
  });
  controller.start(RenderSettings{});
  ASSERT_TRUE(waitUntil([&] { return stepsDone.load(); }));
  controller.cancel();
  controller.waitForJob();
  EXPECT_EQ(controller.state(), RenderState::finished(QStringLiteral("/o.mp4")));
  EXPECT_TRUE(endsWithMessage(controller.logs(), QStringLiteral("Fertig: /o.mp4")));
}
