/*
 * Runs one ffmpeg child to completion and returns silently on exit code zero.
 */
#include "pipeline/FFmpegStep.h"

#include "tools/VideoProcessingError.h"

void runFFmpegStep(JobContext &context, const QString &ffmpeg, const QStringList &arguments,
                   const QString &stepName, const std::optional<QString> &currentDirectory) {
  const ProcessResult result = context.runFFmpeg(ffmpeg, arguments, currentDirectory);
  if (result.exitCode != 0) {
    // Must precede the throw below, which would report a cancelled child as failed.
    context.checkCancellation();
    throw VideoProcessingError::ffmpegFailed(stepName, result.output);
  }
}
