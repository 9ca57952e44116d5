#include "render/VideoProcessor.h"

#include "job/WorkingFolders.h"
#include "model/RenderLog.h"
#include "tools/MiravelError.h"
#include "tools/VideoProcessingError.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// Drops the oldest child-output lines until at most `limit` lines are left or none of them is
// child output: every line the job wrote itself stays.
void dropOldestChildLines(QStringList &lines, std::vector<bool> &fromChild, qsizetype limit) {
  qsizetype excess = lines.size() - limit;
  if (excess <= 0) {
    return;
  }
  QStringList keptLines;
  std::vector<bool> keptKinds;
  keptLines.reserve(limit);
  keptKinds.reserve(std::size_t(limit));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (excess > 0 && fromChild[std::size_t(i)]) {
      --excess;
      continue;
    }
    keptLines.append(lines[i]);
    keptKinds.push_back(fromChild[std::size_t(i)]);
  }
  lines = std::move(keptLines);
  fromChild = std::move(keptKinds);
}

// Child lines beyond the cap that may gather before they are dropped, so that dropping does not
// run on every piece of output.
constexpr qsizetype childLineSlack = 500;

} // namespace

// The job's side of the controller. Every change is posted to the user-interface thread, where it
// is applied in the order it was made; the job keeps its own copy of the log so that it can read
// the log (for the report) without waiting for that thread. Log lines are posted under the lock
// that orders the copy, so both hold the lines of parallel workers in the same order. The copy
// keeps every line the job wrote itself and drops only older child output beyond the window's cap.
class VideoProcessor::Context : public JobContext {
public:
  Context(VideoProcessor *controller, SharedCancellationToken cancellation)
      : controller_(controller), service_(controller->service_.get()),
        cancellation_(std::move(cancellation)) {}

  void appendLog(const QString &message) override {
    const QString line = timestampedLogLine(message);
    std::lock_guard lock(mutex_);
    logs_.append(line);
    fromChild_.push_back(false);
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
    std::lock_guard lock(mutex_);
    logs_.append(lines);
    fromChild_.insert(fromChild_.end(), std::size_t(lines.size()), true);
    if (logs_.size() > maximumLogEntries + childLineSlack) {
      dropOldestChildLines(logs_, fromChild_, maximumLogEntries);
    }
    post([lines](VideoProcessor &controller) { controller.appendLogLines(lines); });
  }

  QStringList logs() const override {
    std::lock_guard lock(mutex_);
    QStringList lines = logs_;
    std::vector<bool> kinds = fromChild_;
    dropOldestChildLines(lines, kinds, maximumLogEntries);
    return lines;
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
  void setWorkingFolder(const QString &path, WorkingFolderUse use) override {
    {
      std::lock_guard lock(mutex_);
      workingFolder_ = path;
      folderUse_ = use;
    }
    post([path](VideoProcessor &controller) { controller.temporaryDirectory_ = path; });
  }
  std::optional<QString> workingFolder() const override {
    std::lock_guard lock(mutex_);
    return workingFolder_;
  }

  void recordProject(const MiravelProject &project) override {
    std::lock_guard lock(mutex_);
    recordedProject_ = project;
  }
  std::optional<MiravelProject> recordedProject() const {
    std::lock_guard lock(mutex_);
    return recordedProject_;
  }

  ProcessRunner &service() override { return *service_; }
  SharedCancellationToken cancellation() const override { return cancellation_; }

  // Sets the job's token and terminates its children. Remembers whether one was still running:
  // a result the job returns after that was made without the child's work (a stopped probe reads
  // like an unreadable file), so it is no result.
  void cancel() {
    // Read before the cancel: the token wakes the children's waits, which may stop and reap a
    // child before a look afterwards could see it run.
    stoppedBeforeCancel_ = service_->stoppedChildCount();
    runningAtCancel_ = service_->hasRunningProcess();
    cancellation_->cancel();
    service_->terminateRunningProcess();
  }
  bool cancelStoppedARunningChild() const {
    return runningAtCancel_ ||
           (cancellation_->isCancelled() && service_->stoppedChildCount() > stoppedBeforeCancel_);
  }

  // Removes what the job leaves behind when it did not finish; runs on the job's thread, after
  // the body has returned, so the window never waits for the disk.
  void cleanUpUnfinished(bool cancelled) {
    std::optional<QString> folder;
    WorkingFolderUse use = WorkingFolderUse::scratch;
    {
      std::lock_guard lock(mutex_);
      folder = workingFolder_;
      use = folderUse_;
    }
    if (!folder) {
      return;
    }
    const bool removesFolder =
        use == WorkingFolderUse::scratch || (cancelled && use == WorkingFolderUse::keptByThisJob);
    if (removesFolder) {
      removeTreeSafely(*folder);
    } else if (cancelled) {
      cleanupTransformFiles(*folder);
    }
  }

private:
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
  ProcessRunner *service_;
  SharedCancellationToken cancellation_;
  std::atomic<bool> runningAtCancel_{false};
  std::atomic<std::size_t> stoppedBeforeCancel_{0};
  mutable std::mutex mutex_;
  QStringList logs_;
  std::vector<bool> fromChild_;
  std::optional<QString> workingFolder_;
  WorkingFolderUse folderUse_ = WorkingFolderUse::scratch;
  std::optional<MiravelProject> recordedProject_;
};

VideoProcessor::VideoProcessor(RenderJobBody body, QObject *parent)
    : QObject(parent), body_(body ? std::move(body) : RenderJobBody(runJob)),
      service_(std::make_unique<ProcessRunner>()) {
  fileWorker_.setMaxThreadCount(1);
  projectSaveDelay_.setSingleShot(true);
  projectSaveDelay_.setInterval(500);
  connect(&projectSaveDelay_, &QTimer::timeout, this, &VideoProcessor::writeUnsavedProject);
}

VideoProcessor::~VideoProcessor() {
  if (job_) {
    job_->cancel();
  }
  joinWorker();
  writeUnsavedProject();
  fileWorker_.waitForDone();
}

bool VideoProcessor::refusedWhileJobRuns() {
  if (loadingProject_) {
    setWarningText(QStringLiteral("Das Projekt wird noch geladen. Bitte versuche es gleich noch "
                                  "einmal."));
    return true;
  }
  if (!jobRunning_) {
    return false;
  }
  setWarningText(windingDown_
                     ? QStringLiteral("Der abgebrochene Render wird noch beendet. Bitte warte, "
                                      "bis \"Abgebrochen\" erscheint, und versuche es dann erneut.")
                     : QStringLiteral("Es läuft bereits ein Render. Bitte warte, bis er beendet "
                                      "ist, oder brich ihn mit STOP ab."));
  return true;
}

void VideoProcessor::start(const RenderSettings &settings) {
  if (refusedWhileJobRuns()) {
    return;
  }
  clearLogs();
  setWarningText(std::nullopt);
  setProgress(0);
  setProgressText(QStringLiteral("Vorbereitung"));
  setState(RenderState::running());
  launchJob({JobKind::freshRender, settings, std::nullopt});
}

void VideoProcessor::launchJob(JobRequest request) {
  writeUnsavedProject();
  joinWorker();
  // Only this job's own folder may be removed when it is cancelled, never an earlier render's
  // kept cache.
  temporaryDirectory_.reset();
  job_ = std::make_shared<Context>(this, std::make_shared<CancellationToken>());
  jobRunning_ = true;
  QPointer<VideoProcessor> self = this;
  worker_ = std::thread([self, body = body_, context = job_, request = std::move(request),
                         fileWorker = &fileWorker_] {
    // Saves of review changes made before the start are on disk before the job reads anything.
    fileWorker->waitForDone();
    std::optional<RenderOutcome> outcome;
    std::optional<QString> errorDescription;
    bool cancellationError = false;
    try {
      outcome = body(*context, request);
    } catch (const VideoProcessingError &error) {
      cancellationError = error.kind() == VideoProcessingError::Kind::cancelled;
      errorDescription = error.description();
    } catch (const MiravelError &error) {
      errorDescription = error.description();
    } catch (const std::exception &error) {
      errorDescription = QString::fromUtf8(error.what());
    }
    if (outcome && context->cancelStoppedARunningChild()) {
      outcome.reset();
      cancellationError = true;
    }
    std::optional<MiravelProject> recordedProject;
    if (!outcome) {
      context->cleanUpUnfinished(cancellationError || context->isCancelled());
      recordedProject = context->recordedProject();
    }
    QMetaObject::invokeMethod(
        self.data(),
        [self, outcome = std::move(outcome), recordedProject = std::move(recordedProject),
         errorDescription, cancellationError, mode = request.settings.renderMode,
         kind = request.kind] {
          if (self) {
            // The clips an unfinished job made are the project's now, as its file says.
            if (recordedProject) {
              self->setProject(recordedProject);
            }
            self->completeJob(outcome, errorDescription, cancellationError, mode, kind);
          }
        },
        Qt::QueuedConnection);
  });
}

void VideoProcessor::completeJob(std::optional<RenderOutcome> outcome,
                                 std::optional<QString> errorDescription, bool cancellationError,
                                 RenderMode mode, JobKind kind) {
  const bool cancelled = job_ && job_->isCancelled();
  // A job that returned its result has finished, even when STOP came after its last step; a
  // result that needed a child STOP ended never gets here.
  if (outcome && kind == JobKind::projectUpdate) {
    setProject(outcome->project);
    setState(RenderState::finished(outcome->outputFilePath));
    setProgress(1.0);
    setProgressText(QStringLiteral("Projekt aktualisiert"));
  } else if (outcome) {
    const bool keepsProject = kind != JobKind::freshRender || mode == RenderMode::videoMiravel;
    setProject(keepsProject ? std::optional<MiravelProject>(outcome->project) : std::nullopt);
    setState(RenderState::finished(outcome->outputFilePath));
    setProgress(1.0);
    setProgressText(QStringLiteral("Fertig"));
    appendLog(QStringLiteral("Fertig: ") + outcome->outputFilePath);
  } else if (cancelled || cancellationError) {
    setState(RenderState::cancelled());
    setProgressText(QStringLiteral("Abgebrochen"));
    appendLog(QStringLiteral("Rendern abgebrochen."));
  } else {
    const QString description = errorDescription.value_or(QString());
    setState(RenderState::failed(description));
    setProgressText(QStringLiteral("Fehler"));
    appendLog(QStringLiteral("Fehler: ") + description);
  }
  jobRunning_ = false;
  joinWorker();
  setWindingDown(false);
  emit jobEnded();
}

void VideoProcessor::cancel() {
  if (!state_.isRunning() || !jobRunning_ || windingDown_) {
    return;
  }
  job_->cancel();
  setProgressText(QStringLiteral("Wird abgebrochen …"));
  setWindingDown(true);
}

void VideoProcessor::setWindingDown(bool windingDown) {
  if (windingDown_ == windingDown) {
    return;
  }
  windingDown_ = windingDown;
  emit windingDownChanged(windingDown_);
}

void VideoProcessor::runFileWork(std::function<QStringList()> work) {
  runFileWorkThen([this, work = std::move(work)]() -> std::function<void()> {
    return [this, lines = work()] {
      for (const QString &line : lines) {
        appendLog(line);
      }
    };
  });
}

void VideoProcessor::runFileWorkThen(std::function<std::function<void()>()> work) {
  ++pendingFileWork_;
  QPointer<VideoProcessor> self = this;
  fileWorker_.start([self, work = std::move(work)] {
    std::function<void()> finish = work();
    QMetaObject::invokeMethod(
        self.data(),
        [self, finish = std::move(finish)] {
          if (!self) {
            return;
          }
          finish();
          if (--self->pendingFileWork_ == 0) {
            emit self->fileWorkDone();
          }
        },
        Qt::QueuedConnection);
  });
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
  emit logLinesAppended(lines);
  if (dropped > 0) {
    emit logFrontRemoved(dropped);
  }
}

void VideoProcessor::waitForJob() {
  writeUnsavedProject();
  while (jobRunning_ || pendingFileWork_ > 0) {
    QEventLoop loop;
    connect(this, &VideoProcessor::jobEnded, &loop, &QEventLoop::quit);
    connect(this, &VideoProcessor::fileWorkDone, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

void VideoProcessor::joinWorker() {
  if (worker_.joinable()) {
    worker_.join();
  }
}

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

void VideoProcessor::clearLogs() {
  logs_.clear();
  emit logsReset();
}
