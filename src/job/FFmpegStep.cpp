/*
 * Runs an ffmpeg child through the job and sorts a non-zero exit into one of several errors. The
 * order of the checks decides: cancellation first, then a signal from outside, and only then the
 * child's output, searched for a full drive.
 */
#include "job/FFmpegStep.h"

#include <QDir>
#include <QFileInfo>

void runFFmpegStep(JobContext &context, const QString &ffmpeg, const QStringList &arguments,
                   const QString &stepName, const std::optional<QString> &currentDirectory) {
  const ProcessResult result = context.runFFmpeg(ffmpeg, arguments, currentDirectory);
  if (result.exitCode != 0) {
    context.checkCancellation();
    requireNotStoppedFromOutside(result, stepName);
    throw failedStepError(stepName, arguments, result.output, currentDirectory);
  }
}

VideoProcessingError failedStepError(const QString &stepName, const QStringList &arguments,
                                     const QString &output,
                                     const std::optional<QString> &currentDirectory) {
  if (!reportsFullDisk(output)) {
    return VideoProcessingError::ffmpegFailed(stepName, output);
  }
  const QString target = arguments.isEmpty() ? QString() : arguments.last();
  QString folder;
  if (QDir::isAbsolutePath(target)) {
    folder = QFileInfo(target).absolutePath();
  } else if (currentDirectory) {
    // A relative output is reported by the child's directory alone: "sub/out.mp4" run in "/w"
    // gives "/w", not "/w/sub".
    folder = *currentDirectory;
  } else {
    // With no directory given, this process's current one stands in.
    folder = QDir::currentPath();
  }
  return VideoProcessingError::diskFull(folder, stepName);
}

void requireNotStoppedFromOutside(const ProcessResult &result, const QString &stepName) {
  if (result.terminationSignal && isStopFromOutside(*result.terminationSignal)) {
    throw VideoProcessingError::stoppedFromOutside(stepName, *result.terminationSignal);
  }
}
