/*
 * Runs a job's child processes with their output joined into whole lines for the log, and owns the
 * job's scheduler. runFFmpeg builds on runLogged and adds the clean-up after a cancelled child;
 * both logged variants share runInWholeLines and differ only in the service call they wrap. The
 * remaining functions delete temporary files without raising an error for a failed deletion.
 */
#include "job/JobContext.h"

#include "model/RenderLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

ProcessResult JobContext::runFFmpeg(const QString &executable, const QStringList &arguments,
                                    const std::optional<QString> &currentDirectory) {
  ProcessResult result = runLogged(executable, arguments, currentDirectory, cancellation());
  const std::optional<QString> folder = workingFolder();
  // A child that still exited with 0 keeps its output, even if the job was cancelled meanwhile.
  if (result.exitCode != 0 && isCancelled() && folder && !arguments.isEmpty()) {
    // Only a file directly inside the working folder is the child's own output; anything else
    // (a device, an input) is never touched.
    const QFileInfo output(arguments.last());
    // The parent folder must match exactly: with "/w" as the working folder, "/w/a.mp4" is
    // removed, while "/w/sub/a.mp4" and a relative "a.mp4" stay.
    if (output.isAbsolute() && output.absolutePath() == QFileInfo(*folder).absoluteFilePath() &&
        !output.isDir()) {
      QFile::remove(output.absoluteFilePath());
    }
  }
  return result;
}

namespace {

// Runs `child` with an output callback that passes the child's output on as whole lines.
template <typename Child> ProcessResult runInWholeLines(JobContext &context, const Child &child) {
  ProcessOutputLines lines;
  const ProcessResult result = child([&context, &lines](const QString &piece) {
    const QString whole = lines.take(piece);
    if (!whole.isEmpty()) {
      context.appendProcessOutput(whole);
    }
  });
  // Output that ends without a line break is still held back in `lines`; without this its last
  // line would be missing from the log.
  const QString rest = lines.finish();
  if (!rest.isEmpty()) {
    context.appendProcessOutput(rest);
  }
  return result;
}

} // namespace

ProcessResult JobContext::runLogged(const QString &executable, const QStringList &arguments,
                                    const std::optional<QString> &currentDirectory,
                                    const SharedCancellationToken &cancellation) {
  return runInWholeLines(*this, [&](const ProcessRunner::OutputCallback &log) {
    return service().run(executable, arguments, currentDirectory, log, cancellation);
  });
}

ProcessResult JobContext::runLoggedWithInput(const QString &executable,
                                             const QStringList &arguments,
                                             const ProcessRunner::InputWriter &writeInput,
                                             const SharedCancellationToken &cancellation) {
  return runInWholeLines(*this, [&](const ProcessRunner::OutputCallback &log) {
    return service().runWithInput(executable, arguments, writeInput, log, cancellation);
  });
}

JobScheduler &JobContext::scheduler() {
  // Workers may arrive here together; call_once lets one build the scheduler while the others wait
  // for it.
  std::call_once(schedulerStarted_, [this] {
    scheduler_ = std::make_unique<JobScheduler>(cancellation(), schedulerSlots_);
  });
  return *scheduler_;
}

void JobContext::removeTemporaryFile(const QString &path) {
  const QFileInfo info(path);
  // exists() follows links and is false for a dangling one, so the link itself is tested as well.
  if (!info.exists() && !info.isSymLink()) {
    return;
  }
  QFile file(path);
  if (!file.remove()) {
    appendLog(QStringLiteral("Warnung: Temporäre Datei konnte nicht gelöscht werden: ") +
              info.fileName() + QStringLiteral(" (") + file.errorString() + QStringLiteral(")"));
  }
}

void cleanupTransformFiles(const QString &folder) {
  const QDir directory(folder);
  if (!directory.exists()) {
    return;
  }
  const QFileInfoList entries =
      directory.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo &entry : entries) {
    // suffix() is the part after the last dot, so "a.b.TRF" matches.
    if (entry.suffix().toLower() == QLatin1String("trf")) {
      QFile::remove(entry.absoluteFilePath());
    }
  }
}
