/*
 * Hands the arguments of a join unchanged to the general runFFmpegStep.
 */
#include "pipeline/JoinStep.h"

#include "job/FFmpegStep.h"

void runJoinStep(JobContext &context, const QString &ffmpeg, const QStringList &arguments,
                 const QString &stepName) {
  runFFmpegStep(context, ffmpeg, arguments, stepName);
}
