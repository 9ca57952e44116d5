#include "pipeline/JoinStep.h"

#include "tools/VideoProcessingError.h"

void runJoinStep(JobContext &context, const QString &ffmpeg, const QStringList &arguments,
                 const QString &stepName) {
  const ProcessResult result = context.runFFmpeg(ffmpeg, arguments);
  if (result.exitCode != 0) {
    context.checkCancellation();
    throw VideoProcessingError::ffmpegFailed(stepName, result.output);
  }
}
