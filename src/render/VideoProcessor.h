#pragma once

#include "job/JobContext.h"
#include "model/MiravelProject.h"
#include "model/RenderState.h"
#include "render/JobEntry.h"
#include "settings/RenderSettings.h"
#include "tools/ProcessRunner.h"

#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

// The body of every job: runs on the job's worker thread, reaches the controller only through the
// context, and returns the outcome or raises a MiravelError.
using RenderJobBody = std::function<RenderOutcome(JobContext &, const JobRequest &)>;

// The one owner of everything the window shows about rendering. Lives on the user-interface
// thread; its observable fields change only there, each change announced by a signal. It runs at
// most one job at a time, on a worker thread of its own.
class VideoProcessor : public QObject {
  Q_OBJECT

public:
  // `body` defaults to the one job entry; tests pass bodies of their own.
  explicit VideoProcessor(RenderJobBody body = {}, QObject *parent = nullptr);
  ~VideoProcessor() override;

  double progress() const { return progress_; }
  const QString &progressText() const { return progressText_; }
  const QStringList &logs() const { return logs_; }
  const RenderState &state() const { return state_; }
  const std::optional<QString> &warningText() const { return warningText_; }
  const std::optional<MiravelProject> &project() const { return project_; }
  const std::optional<QString> &temporaryDirectory() const { return temporaryDirectory_; }
  // A cancelled job is still ending (its children stopping, its folder being cleaned up). The
  // state stays running until it has ended; start, re-render and load are refused meanwhile.
  bool isWindingDown() const { return windingDown_; }
  ProcessRunner &service() { return *service_; }

  // Starts a render of a copy of `settings`. While a job runs it is refused with a warning.
  void start(const RenderSettings &settings);
  // Cancels the running job: terminates its children at once and winds the job down; once it has
  // ended, its working folder is removed (a continued review cache keeps its complete files) and
  // the state becomes cancelled. A job that still returns a result ends cancelled as well when a
  // child of it was running at the cancel (the result lacks that child's work), and finished when
  // all its children had ended. Does nothing unless a job runs.
  void cancel();
  // The user has dismissed the error alert: back to idle, but only while still failed.
  void dismissError();

  void appendLog(const QString &message);
  void appendProcessOutput(const QString &piece);

  // Operations on the current project (review). All are called on the user-interface thread.
  // Loads a project file as the current project: the file is read and its clips' cache files are
  // looked at on the file worker, then `projectLoaded` follows; a file that cannot be loaded
  // gives the failed state instead. Refused with a warning while a job runs or a load is under
  // way, as are new jobs until the load is done.
  void loadProject(const QString &path);
  // Saving, like every save after a review change, runs on the controller's file worker; its
  // log lines follow once it is done.
  void saveCurrentProject();
  // Moves the segment window of the clip with `clipId`; the start is clamped to the video.
  void updateClip(const QUuid &clipId, double segmentStart);
  // Makes `variant` the source of the clip with `clipId`, cut to the segment length `settings`
  // give a fresh render of it; the start is kept where the new take allows.
  void switchClip(const QUuid &clipId, const MiravelClipVariant &variant,
                  const RenderSettings &settings);
  void reorderProject(SortMode sortMode);
  // Makes `project` (the loaded one with changes made elsewhere) the current project without
  // writing it: the job that follows writes it, under the output's lock, so a job that is refused
  // leaves the project file as it was.
  void holdProjectUnsaved(const MiravelProject &project);
  // Starts a job that renders the changed clips of the current project and joins all again.
  void rerenderProject(const RenderSettings &settings);
  // Deletes the render cache folder of the current project (only a folder this program made), on
  // the file worker.
  void confirmProjectAndDeleteCache();

  // Starts a job that brings the current project up to date with `inputFolder`: new videos
  // become clips (or takes of their day) marked for rendering, vanished ones leave; the result is
  // saved. Does nothing while a job runs or without a project.
  void updateProjectFromFolder(const RenderSettings &settings, const QString &inputFolder);
  // The same update followed by the re-render of the updated project, as one job: no other render
  // can take the output between the two, and a cancel during either ends both.
  void updateProjectAndRerender(const RenderSettings &settings, const QString &inputFolder);

  // Waits in an event loop until no job runs and the file worker has nothing left; for front ends
  // without a window and for tests.
  void waitForJob();

signals:
  void progressChanged(double progress);
  void progressTextChanged(const QString &text);
  // The log was cleared, lines were appended, or the oldest entries were dropped.
  void logsReset();
  void logLinesAppended(const QStringList &lines);
  void logFrontRemoved(qsizetype count);
  void stateChanged(const RenderState &state);
  void warningTextChanged(const std::optional<QString> &text);
  void projectChanged(const std::optional<MiravelProject> &project);
  void windingDownChanged(bool windingDown);
  // A job has ended (after its completion rules ran).
  void jobEnded();
  // The file worker has finished everything it was given.
  void fileWorkDone();
  // A project file has been loaded and is now the current project.
  void projectLoaded(const MiravelProject &project);

private:
  // Starts a job after the caller has set the observable fields for it.
  void launchJob(JobRequest request);
  // Starts an update job of `kind` for the current project.
  void launchProjectUpdate(const RenderSettings &settings, const QString &inputFolder,
                           JobKind kind);
  void setProject(std::optional<MiravelProject> project);
  void setState(const RenderState &state);
  void setProgress(double progress);
  void setProgressText(const QString &text);
  void setWarningText(const std::optional<QString> &text);
  void clearLogs();
  void appendLogLines(const QStringList &lines);
  void setWindingDown(bool windingDown);
  // Whether a new job or load must wait; refuses visibly (a warning) when so.
  bool refusedWhileJobRuns();
  // Runs `work` on the file worker, in the order given; the lines it returns enter the log.
  void runFileWork(std::function<QStringList()> work);
  // Runs `work` on the file worker, in the order given; what it returns then runs on the
  // user-interface thread.
  void runFileWorkThen(std::function<std::function<void()>()> work);
  // Review changes come in bursts (a dragged slider changes the clip at every step): the
  // project is written at most every half second, each time in its newest state.
  void saveInBackground(const MiravelProject &project);
  // Hands what is not yet written to the file worker at once, ahead of work that reads the file.
  void writeUnsavedProject();

  class Context;
  friend class Context;

  // Applies `change` to the clip with `clipId` in a copy of the project, makes the copy current
  // and saves it; false when there is no project or no such clip.
  bool changeClip(const QUuid &clipId, const std::function<void(MiravelProjectClip &)> &change);
  void completeJob(std::optional<RenderOutcome> outcome, std::optional<QString> errorDescription,
                   bool cancellationError, RenderMode mode, JobKind kind);
  void joinWorker();

  RenderJobBody body_;
  std::unique_ptr<ProcessRunner> service_;
  double progress_ = 0;
  QString progressText_ = QStringLiteral("Bereit");
  QStringList logs_;
  RenderState state_ = RenderState::idle();
  std::optional<QString> warningText_;
  std::optional<MiravelProject> project_;
  std::optional<QString> temporaryDirectory_;

  // The context of the last job started, which owns its cancellation.
  std::shared_ptr<Context> job_;
  std::thread worker_;
  bool jobRunning_ = false;
  bool windingDown_ = false;
  // Project saves and folder deletions, one at a time, away from the user-interface thread.
  QThreadPool fileWorker_;
  int pendingFileWork_ = 0;
  std::optional<MiravelProject> unsavedProject_;
  QTimer projectSaveDelay_;
  bool loadingProject_ = false;
};
