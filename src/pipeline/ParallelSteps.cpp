#include "pipeline/ParallelSteps.h"

#include "job/FFmpegStep.h"
#include "tools/VideoProcessingError.h"

#include <condition_variable>
#include <mutex>

void runStepsInParallel(JobContext &context, const QString &ffmpeg,
                        const std::vector<ParallelStep> &steps, int maxParallel,
                        std::vector<bool> &succeeded) {
  succeeded.assign(steps.size(), false);
  context.checkCancellation();
  std::mutex mutex;
  std::condition_variable announced;
  std::size_t nextToAnnounce = 0;

  context.scheduler().runBatch(
      steps.size(), maxParallel, [&](std::size_t index, const SharedCancellationToken &stop) {
        const ParallelStep &step = steps[index];
        {
          // Steps are taken in order, but two workers may reach this point the other way round.
          std::unique_lock lock(mutex);
          announced.wait(lock, [&] { return nextToAnnounce == index; });
          if (step.onStart) {
            step.onStart();
          }
          ++nextToAnnounce;
        }
        announced.notify_all();
        const ProcessResult result =
            context.runLogged(ffmpeg, step.arguments, step.currentDirectory, stop);
        if (result.exitCode != 0) {
          // A child ended by the stop of its batch did not fail; the batch reports what stopped it.
          stop->throwIfCancelled();
          throw failedStepError(step.stepName, step.arguments, result.output,
                                step.currentDirectory);
        }
        std::lock_guard lock(mutex);
        succeeded[index] = true;
        if (step.onSuccess) {
          step.onSuccess();
        }
      });
}
