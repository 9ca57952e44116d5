#include "pipeline/ParallelSteps.h"

#include "tools/VideoProcessingError.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// How soon a cancellation of the job reaches children started by the workers.
constexpr std::chrono::milliseconds cancellationPollInterval{20};

} // namespace

void runStepsInParallel(JobContext &context, const QString &ffmpeg,
                        const std::vector<ParallelStep> &steps, int maxParallel,
                        std::vector<bool> &succeeded) {
  succeeded.assign(steps.size(), false);
  context.checkCancellation();
  // A token of our own: a failing step must stop its siblings without cancelling the job.
  const auto stop = std::make_shared<CancellationToken>();
  std::mutex mutex;
  std::condition_variable workerEnded;
  std::size_t nextStep = 0;
  std::size_t runningWorkers = 0;
  std::exception_ptr failure;

  const auto work = [&] {
    while (true) {
      std::size_t index = 0;
      {
        std::lock_guard lock(mutex);
        if (stop->isCancelled() || context.isCancelled() || nextStep >= steps.size()) {
          break;
        }
        index = nextStep++;
        if (steps[index].onStart) {
          steps[index].onStart();
        }
      }
      ProcessResult result;
      std::exception_ptr error;
      try {
        result = context.runLogged(ffmpeg, steps[index].arguments, std::nullopt, stop);
      } catch (...) {
        error = std::current_exception();
      }
      std::lock_guard lock(mutex);
      if (!error && result.exitCode == 0) {
        succeeded[index] = true;
        if (steps[index].onSuccess) {
          steps[index].onSuccess();
        }
      } else if (!stop->isCancelled()) {
        // Children ended by the stop below fail too; only the first real failure counts.
        failure = error ? error
                        : std::make_exception_ptr(VideoProcessingError::ffmpegFailed(
                              steps[index].stepName, result.output));
        stop->cancel();
      }
    }
    std::lock_guard lock(mutex);
    --runningWorkers;
    workerEnded.notify_all();
  };

  const std::size_t workerCount =
      std::min<std::size_t>(steps.size(), static_cast<std::size_t>(std::max(1, maxParallel)));
  std::vector<std::thread> workers;
  workers.reserve(workerCount);
  runningWorkers = workerCount;
  for (std::size_t i = 0; i < workerCount; ++i) {
    workers.emplace_back(work);
  }
  {
    std::unique_lock lock(mutex);
    while (runningWorkers > 0) {
      workerEnded.wait_for(lock, cancellationPollInterval);
      if (context.isCancelled()) {
        stop->cancel();
      }
    }
  }
  for (std::thread &worker : workers) {
    worker.join();
  }
  context.checkCancellation();
  if (failure) {
    std::rethrow_exception(failure);
  }
}
