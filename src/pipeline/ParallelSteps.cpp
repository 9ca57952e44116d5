/*
 * Runs a list of ffmpeg steps as one scheduler batch and turns each child's exit into a success
 * flag or an exception carrying the step's name, arguments and output.
 */
#include "pipeline/ParallelSteps.h"

#include "job/FFmpegStep.h"

#include <mutex>

void runStepsInParallel(JobContext &context, const QString &ffmpeg,
                        const std::vector<ParallelStep> &steps, int maxParallel,
                        std::vector<bool> &succeeded) {
  // Filled before the cancellation check can throw, so the caller finds one false per step even
  // when nothing ran.
  succeeded.assign(steps.size(), false);
  context.checkCancellation();
  std::mutex mutex;
  BatchRules rules;
  rules.maxParallel = maxParallel;
  rules.beginInOrder = [&](std::size_t index) {
    if (steps[index].onStart) {
      steps[index].onStart();
    }
  };
  context.scheduler().runBatch(
      steps.size(), rules, [&](std::size_t index, const SharedCancellationToken &stop) {
        const ParallelStep &step = steps[index];
        const ProcessResult result =
            context.runLogged(ffmpeg, step.arguments, step.currentDirectory, stop);
        if (result.exitCode != 0) {
          // A step stopped because another one failed is not stopped from outside.
          if (!stop->isCancelled()) {
            requireNotStoppedFromOutside(result, step.stepName);
          }
          throw failedStepError(step.stepName, step.arguments, result.output,
                                step.currentDirectory);
        }
        // Runs outside the lock, so a slow check holds up no other step; if it throws, the flag
        // stays false.
        if (step.finish) {
          step.finish();
        }
        // The lock covers the flag too: std::vector<bool> packs flags into shared words, so
        // workers writing different indices would race.
        std::lock_guard lock(mutex);
        succeeded[index] = true;
        if (step.onSuccess) {
          step.onSuccess();
        }
      });
}

QStringList quietChildArguments() {
  return {QStringLiteral("-y"),       QStringLiteral("-nostdin"),  QStringLiteral("-hide_banner"),
          QStringLiteral("-nostats"), QStringLiteral("-loglevel"), QStringLiteral("warning")};
}
