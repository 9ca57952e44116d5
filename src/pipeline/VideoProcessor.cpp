/*
 * Runs one render job at a time on a worker thread and shows its state, progress, log and
 * resulting project through signals. start leads to launchJob, which makes a new cancellation
 * token and Context and starts the thread; the job body reports through that Context, whose
 * changes are posted to the controller's thread. The worker's last act is to post completeJob
 * there, which settles the state, joins the thread and emits jobEnded. cancel shows the cancelled
 * state at once, but jobRunning_ stays set until completeJob has run.
 */
#include "pipeline/VideoProcessor.h"

#include "pipeline/ProjectUpdate.h"
#include "pipeline/RenderLog.h"
#include "pipeline/RenderOrchestration.h"
#include "tools/MiravelError.h"
#include "tools/VideoProcessingError.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <mutex>

// The job's side of the controller. Every change is posted to the user-interface thread, where it
// is applied in the order it was made; the job keeps its own copy of the log so that it can read
// the log (for the report) without waiting for that thread.
class VideoProcessor::Context : public JobContext {
public:
  Context(VideoProcessor *controller, SharedCancellationToken cancellation)
      : controller_(controller), service_(controller->service_.get()),
        cancellation_(std::move(cancellation)) {}

  // The line gets its timestamp once, before it is stored, so the job's copy and the controller's
  // copy show the same time.
  void appendLog(const QString &message) override {
    const QString line = timestampedLogLine(message);
    {
      std::lock_guard lock(mutex_);
      logs_.append(line);
    }
    post([line](VideoProcessor &controller) {
      controller.logs_.append(line);
      emit controller.logLinesAppended({line});
    });
  }

  void appendProcessOutput(const QString &piece) override {
    const QStringList lines = processOutputLogLines(piece);
    if (lines.isEmpty()) {
      return;
    }
    {
      // The lock covers only the job's own copy; the controller's log is touched on the
      // controller's thread alone and needs none.
      std::lock_guard lock(mutex_);
      appendBoundedLogLines(logs_, lines);
    }
    post([lines](VideoProcessor &controller) { controller.appendLogLines(lines); });
  }

  QStringList logs() const override {
    std::lock_guard lock(mutex_);
    return logs_;
  }

  void setProgress(double fraction) override {
    post([fraction](VideoProcessor &controller) { controller.setProgress(fraction); });
  }
  void setProgressText(const QString &text) override {
    post([text](VideoProcessor &controller) { controller.setProgressText(text); });
  }
  void setWarningText(const QString &text) override {
    post([text](VideoProcessor &controller) { controller.setWarningText(text); });
  }
  void setTemporaryDirectory(const QString &path) override {
    post([path](VideoProcessor &controller) { controller.temporaryDirectory_ = path; });
  }

  FFmpegService &service() override { return *service_; }
  SharedCancellationToken cancellation() const override { return cancellation_; }

private:
  // Queued calls from one thread to one receiver run in the order they were posted, so whatever a
  // job reports has been applied before its completeJob runs. The change is copied into the call
  // and must therefore hold its data by value.
  template <typename Change> void post(Change change) {
    QPointer<VideoProcessor> controller = controller_;
    QMetaObject::invokeMethod(
        controller_,
        [controller, change] {
          if (controller) {
            change(*controller);
          }
        },
        Qt::QueuedConnection);
  }

  VideoProcessor *controller_;
  // Owned by the controller, whose destructor joins the worker before the service goes away.
  FFmpegService *service_;
  SharedCancellationToken cancellation_;
  mutable std::mutex mutex_;
  QStringList logs_;
};

// An empty body stands for the normal render; a given one replaces it for the jobs that are not
// project updates.
VideoProcessor::VideoProcessor(RenderJobBody body, QObject *parent)
    : QObject(parent), body_(body ? std::move(body) : RenderJobBody(render)),
      service_(std::make_unique<FFmpegService>()) {}

// The order matters: the token asks the job to stop, ending the process frees a job that waits for
// it, and only then is the thread joined. A std::thread destroyed while still joinable would end
// the program.
VideoProcessor::~VideoProcessor() {
  if (cancellation_) {
    cancellation_->cancel();
  }
  service_->terminateRunningProcess();
  joinWorker();
}

void VideoProcessor::start(const RenderSettings &settings) {
  // A loaded project may have moved the state on while a cancelled job still winds down; a new
  // job waits until that one is gone.
  if (state_.isRunning() || jobRunning_) {
    return;
  }
  clearLogs();
  setWarningText(std::nullopt);
  setProgress(0);
  setProgressText(QStringLiteral("Vorbereitung"));
  setState(RenderState::running());
  launchJob(settings, std::nullopt, JobKind::freshRender);
}

void VideoProcessor::launchJob(const RenderSettings &settings,
                               std::optional<MiravelProject> existingProject, JobKind kind) {
  // Assigning to a std::thread that is still joinable ends the program, so an earlier worker is
  // joined first.
  joinWorker();
  // Only this job's own folder may be removed when it is cancelled, never an earlier render's
  // kept cache.
  temporaryDirectory_.reset();
  // A new token for each job, since the previous one may already be cancelled and would stop this
  // job at once.
  cancellation_ = std::make_shared<CancellationToken>();
  jobRunning_ = true;
  auto context = std::make_shared<Context>(this, cancellation_);
  QPointer<VideoProcessor> self = this;
  RenderJobBody body = kind == JobKind::projectUpdate ? RenderJobBody(projectUpdateJob) : body_;
  // The thread takes its own copies of the settings and project and shares ownership of the
  // context, so nothing it reads depends on the caller's variables.
  worker_ = std::thread([self, body = std::move(body), context, settings,
                         existingProject = std::move(existingProject), kind] {
    std::optional<RenderOutcome> outcome;
    std::optional<QString> errorDescription;
    bool cancellationError = false;
    // These failures become text here, because an exception that leaves a thread function ends the
    // program and could not reach the controller's thread.
    try {
      outcome = body(*context, settings, existingProject);
    } catch (const VideoProcessingError &error) {
      cancellationError = error.kind() == VideoProcessingError::Kind::cancelled;
      errorDescription = error.description();
    } catch (const MiravelError &error) {
      errorDescription = error.description();
    } catch (const std::exception &error) {
      errorDescription = QString::fromUtf8(error.what());
    }
    QMetaObject::invokeMethod(
        self.data(),
        [self, outcome = std::move(outcome), errorDescription, cancellationError,
         mode = settings.renderMode, kind] {
          if (self) {
            self->completeJob(outcome, errorDescription, cancellationError, mode, kind);
          }
        },
        Qt::QueuedConnection);
  });
}

void VideoProcessor::completeJob(std::optional<RenderOutcome> outcome,
                                 std::optional<QString> errorDescription, bool cancellationError,
                                 RenderMode mode, JobKind kind) {
  // Cancellation outranks a result: a job that still delivers its film after cancel was called
  // ends as cancelled, not as finished.
  const bool cancelled = cancellation_ && cancellation_->isCancelled();
  if (outcome && !cancelled && kind == JobKind::projectUpdate) {
    setProject(outcome->project);
    setState(RenderState::finished(outcome->outputURL));
    setProgress(1.0);
    setProgressText(QStringLiteral("Projekt aktualisiert"));
  } else if (outcome && !cancelled) {
    // A fresh render keeps its project only in videoMiravel mode; otherwise the previous project
    // is cleared too. A re-render keeps it in any mode.
    const bool keepsProject = kind == JobKind::rerender || mode == RenderMode::videoMiravel;
    // Set before the state, so that project_ already fits the film when stateChanged is emitted.
    setProject(keepsProject ? std::optional<MiravelProject>(outcome->project) : std::nullopt);
    setState(RenderState::finished(outcome->outputURL));
    setProgress(1.0);
    setProgressText(QStringLiteral("Fertig"));
    appendLog(QStringLiteral("Fertig: ") + outcome->outputURL);
  } else if (cancelled || cancellationError) {
    handleCancellation();
  } else {
    const QString description = errorDescription.value_or(QString());
    setState(RenderState::failed(description));
    setProgressText(QStringLiteral("Fehler"));
    appendLog(QStringLiteral("Fehler: ") + description);
  }
  // Cleared before jobEnded, so a receiver of that signal can start the next job. A start called
  // from stateChanged above still returns without effect, because jobRunning_ is set until here.
  jobRunning_ = false;
  joinWorker();
  emit jobEnded();
}

// Does not wait for the worker, so the user interface stays responsive while the job winds down.
// completeJob later calls handleCancellation a second time.
void VideoProcessor::cancel() {
  if (!state_.isRunning()) {
    return;
  }
  if (cancellation_) {
    cancellation_->cancel();
  }
  service_->terminateRunningProcess();
  handleCancellation();
}

void VideoProcessor::handleCancellation() {
  service_->terminateRunningProcess();
  setState(RenderState::cancelled());
  setProgressText(QStringLiteral("Abgebrochen"));
  appendLog(QStringLiteral("Rendern abgebrochen."));
  // The job's report of its folder may arrive only after cancel, and the job may write files until
  // it stops. The second run, from completeJob, finds the folder known and the job's work over,
  // and removes what is left.
  if (temporaryDirectory_ && QDir(*temporaryDirectory_).exists()) {
    cleanupTransformFiles(*temporaryDirectory_);
    QDir(*temporaryDirectory_).removeRecursively();
  }
}

void VideoProcessor::dismissError() {
  if (state_.kind == RenderState::Kind::failed) {
    setState(RenderState::idle());
  }
}

void VideoProcessor::appendLog(const QString &message) {
  const QString line = timestampedLogLine(message);
  logs_.append(line);
  emit logLinesAppended({line});
}

void VideoProcessor::appendProcessOutput(const QString &piece) {
  const QStringList lines = processOutputLogLines(piece);
  if (!lines.isEmpty()) {
    appendLogLines(lines);
  }
}

void VideoProcessor::appendLogLines(const QStringList &lines) {
  const qsizetype dropped = appendBoundedLogLines(logs_, lines);
  // The new lines are announced before the removal, because the dropped count refers to the front
  // of the log with these lines already added. A view that mirrors the log has to apply both
  // signals in this order.
  emit logLinesAppended(lines);
  if (dropped > 0) {
    emit logFrontRemoved(dropped);
  }
}

// Keeps handling events while it waits, because jobRunning_ is cleared by completeJob, which
// itself arrives as a queued call. Merely joining the thread would leave that call undelivered.
void VideoProcessor::waitForJob() {
  while (jobRunning_) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
}

void VideoProcessor::joinWorker() {
  if (worker_.joinable()) {
    worker_.join();
  }
}

// Emits even when the project is equal to the old one, unlike the setters below, which stay silent
// when nothing changes.
void VideoProcessor::setProject(std::optional<MiravelProject> project) {
  project_ = std::move(project);
  emit projectChanged(project_);
}

void VideoProcessor::setState(const RenderState &state) {
  if (state_ == state) {
    return;
  }
  state_ = state;
  emit stateChanged(state_);
}

void VideoProcessor::setProgress(double progress) {
  if (progress_ == progress) {
    return;
  }
  progress_ = progress;
  emit progressChanged(progress_);
}

void VideoProcessor::setProgressText(const QString &text) {
  if (progressText_ == text) {
    return;
  }
  progressText_ = text;
  emit progressTextChanged(progressText_);
}

void VideoProcessor::setWarningText(const std::optional<QString> &text) {
  if (warningText_ == text) {
    return;
  }
  warningText_ = text;
  emit warningTextChanged(warningText_);
}

// Empties only the controller's log; a new job starts with an empty copy of its own in its
// Context.
void VideoProcessor::clearLogs() {
  logs_.clear();
  emit logsReset();
}
