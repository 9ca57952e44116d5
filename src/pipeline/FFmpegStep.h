#pragma once

#include "pipeline/JobContext.h"

#include <QString>
#include <QStringList>

#include <optional>

// Runs one ffmpeg step through the job and turns a non-zero exit into ffmpegFailed naming
// `stepName`, with the child's output as details. A child that ended because the job was cancelled
// meanwhile reports the cancellation error instead: its step did not fail, it was stopped.
void runFFmpegStep(JobContext &context, const QString &ffmpeg, const QStringList &arguments,
                   const QString &stepName,
                   const std::optional<QString> &currentDirectory = std::nullopt);
