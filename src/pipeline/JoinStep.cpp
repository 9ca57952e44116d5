#include "pipeline/JoinStep.h"

#include "job/FFmpegStep.h"

void runJoinStep(JobContext &context, const QString &ffmpeg, const QStringList &arguments,
                 const QString &stepName) {
  const ProcessResult result = context.runFFmpeg(ffmpeg, arguments);
  if (result.exitCode != 0) {
    context.checkCancellation();
    throw failedStepError(stepName, arguments, result.output);
  }
}
