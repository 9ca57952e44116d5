#pragma once

#include "model/MiravelProject.h"
#include "tools/CancellationToken.h"
#include "tools/JobScheduler.h"
#include "tools/ProcessRunner.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

// What becomes of a job's working folder when the job does not finish.
enum class WorkingFolderUse {
  // Made for this job alone: removed when the job fails or is cancelled.
  scratch,
  // Made by this job and meant to stay (kept intermediate files, a fresh review cache): removed
  // when the job is cancelled, kept when it fails.
  keptByThisJob,
  // An earlier render's review cache that this job continues: never removed; a cancellation
  // removes only the files its stopped children were writing.
  continuedCache,
};

// What the stages of a render job may do to the world outside them: write the log, move the
// progress, show a warning, run child processes, notice cancellation. The controller implements it
// by posting every change to the user-interface thread in order; tests implement it by recording.
// Every method may be called from the job's thread and from the workers of its scheduler.
class JobContext {
public:
  // `schedulerSlots`: the worker threads of the job's scheduler.
  explicit JobContext(int schedulerSlots = JobScheduler::coreCount())
      : schedulerSlots_(schedulerSlots) {}
  virtual ~JobContext() = default;
  JobContext(const JobContext &) = delete;
  JobContext &operator=(const JobContext &) = delete;

  // One time-stamped log line.
  virtual void appendLog(const QString &message) = 0;
  // One piece of child output, condensed into the log by the rules of RenderLog.
  virtual void appendProcessOutput(const QString &piece) = 0;
  // The log as it stands after everything appended so far.
  virtual QStringList logs() const = 0;

  virtual void setProgress(double fraction) = 0;
  virtual void setProgressText(const QString &text) = 0;
  virtual void setWarningText(const QString &text) = 0;
  // Records the job's working folder and what becomes of it when the job does not finish.
  virtual void setWorkingFolder(const QString &path, WorkingFolderUse use) = 0;
  // The folder last recorded by setWorkingFolder, if any.
  virtual std::optional<QString> workingFolder() const = 0;
  void setTemporaryDirectory(const QString &path) {
    setWorkingFolder(path, WorkingFolderUse::scratch);
  }

  // The project as its file now records it, with the clips finished so far: what the job leaves
  // for later should it not finish. Jobs that keep no project never call it.
  virtual void recordProject(const MiravelProject &) {}

  virtual ProcessRunner &service() = 0;
  virtual SharedCancellationToken cancellation() const = 0;
  // The job's one scheduler, stopped by its cancellation; its workers start at the first call.
  virtual JobScheduler &scheduler();

  bool isCancelled() const { return cancellation()->isCancelled(); }
  // Raises the cancellation error when the job has been cancelled.
  void checkCancellation() const { cancellation()->throwIfCancelled(); }

  // Runs one child with its output going live into the log. The exit status is the caller's to
  // judge. Fails with the cancellation error when the job is already cancelled. A child stopped by
  // the cancellation leaves no half-written output (its last argument) in the working folder.
  ProcessResult runFFmpeg(const QString &executable, const QStringList &arguments,
                          const std::optional<QString> &currentDirectory = std::nullopt);
  // The same under a cancellation token of the caller's, for children that the job's own
  // cancellation reaches only through that token. Child output enters the log as whole lines.
  ProcessResult runLogged(const QString &executable, const QStringList &arguments,
                          const std::optional<QString> &currentDirectory,
                          const SharedCancellationToken &cancellation);
  // The same with the child's standard input fed by `writeInput` on the calling thread while the
  // child runs (see ProcessRunner::runWithInput).
  ProcessResult runLoggedWithInput(const QString &executable, const QStringList &arguments,
                                   const ProcessRunner::InputWriter &writeInput,
                                   const SharedCancellationToken &cancellation);

  // Deletes one file if it exists; a failure becomes a warning line, never an error.
  void removeTemporaryFile(const QString &path);

private:
  int schedulerSlots_;
  std::once_flag schedulerStarted_;
  std::unique_ptr<JobScheduler> scheduler_;
};

// Deletes the stabilisation transform files (extension "trf" in any case) directly inside
// `folder`. Silent about every failure.
void cleanupTransformFiles(const QString &folder);
