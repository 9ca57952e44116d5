#pragma once

#include <QtConcurrent/QtConcurrent>

#include <exception>
#include <utility>

// Runs `work` on a worker of Qt's thread pool and waits for it; returns its result or rethrows
// its error on the calling thread. The analyses work this way so that the job's own thread only
// waits, as it does for a child process.
template <typename Work> auto runOnWorkerAndWait(Work work) -> decltype(work()) {
  using Result = decltype(work());
  struct Outcome {
    Result result{};
    std::exception_ptr error;
  };
  QFuture<Outcome> future = QtConcurrent::run([work = std::move(work)]() {
    Outcome outcome;
    try {
      outcome.result = work();
    } catch (...) {
      outcome.error = std::current_exception();
    }
    return outcome;
  });
  Outcome outcome = future.result();
  if (outcome.error) {
    std::rethrow_exception(outcome.error);
  }
  return std::move(outcome.result);
}
