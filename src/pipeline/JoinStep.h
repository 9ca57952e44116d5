#pragma once

#include "job/JobContext.h"

#include <QString>
#include <QStringList>

// Runs one ffmpeg step of a join with its output going to the log. A non-zero exit fails with
// ffmpegFailed naming `stepName`, unless the job was cancelled meanwhile (its child was then
// terminated on purpose): that raises the cancellation error.
void runJoinStep(JobContext &context, const QString &ffmpeg, const QStringList &arguments,
                 const QString &stepName);
