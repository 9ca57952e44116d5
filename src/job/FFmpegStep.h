#pragma once

#include "job/JobContext.h"
#include "tools/VideoProcessingError.h"

#include <QString>
#include <QStringList>

#include <optional>

// Runs one ffmpeg step through the job and turns a non-zero exit into the error of
// failedStepError. A child that ended because the job was cancelled meanwhile reports the
// cancellation error instead: its step did not fail, it was stopped.
void runFFmpegStep(JobContext &context, const QString &ffmpeg, const QStringList &arguments,
                   const QString &stepName,
                   const std::optional<QString> &currentDirectory = std::nullopt);

// The error of a step `stepName` whose child ran with `arguments` and failed with `output`:
// diskFull naming the folder it wrote into (the one of its output, the last argument, or else
// `currentDirectory`) when the output says the drive is full, otherwise ffmpegFailed.
VideoProcessingError failedStepError(const QString &stepName, const QStringList &arguments,
                                     const QString &output,
                                     const std::optional<QString> &currentDirectory = std::nullopt);

// Fails with stoppedFromOutside when a signal from outside the job ended the child of step
// `stepName`: the step's input is not to blame, so callers must not treat it as a broken source.
// Call it only where the job did not stop the child itself.
void requireNotStoppedFromOutside(const ProcessResult &result, const QString &stepName);
