#pragma once

#include "job/JobContext.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// One ffmpeg child among several that may run side by side.
struct ParallelStep {
  QStringList arguments;
  // The folder the child runs in, for arguments that name files relative to it; none: this
  // process's folder.
  std::optional<QString> currentDirectory;
  // Named in the ffmpegFailed error when the child fails.
  QString stepName;
  // Called just before the child starts and after it has succeeded. Calls are never concurrent,
  // and the starts come in the order of the steps.
  std::function<void()> onStart;
  std::function<void()> onSuccess;
  // Called on the step's own worker once its child has exited 0, before onSuccess, side by side
  // with other steps: finishes and checks what the child wrote (a child may exit 0 over a file
  // cut short). An error it raises is the step's failure.
  std::function<void()> finish;
};

// The options every child that may run beside others starts with: it overwrites its output,
// reads no terminal, and writes only warnings, as progress lines and banners of several children
// would only interleave in the log.
QStringList quietChildArguments();

// Runs the children of `steps` on the job's scheduler in their order, at most `maxParallel` at a
// time. The first failure (a non-zero exit or a child that cannot start) or the job's cancellation
// stops everything: no further child starts and the running ones are terminated. Returns only after
// every child has ended, then raises the cancellation error, or else the first failure.
// `succeeded[i]` tells afterwards whether step i ran to a good end, also when an error is raised.
void runStepsInParallel(JobContext &context, const QString &ffmpeg,
                        const std::vector<ParallelStep> &steps, int maxParallel,
                        std::vector<bool> &succeeded);
