#pragma once

#include "tools/CancellationToken.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// What a failing task of a batch stops. Either way the failure raised is the earliest in index
// order, and a task that ends with an error after it was told to stop has not failed: its error
// is the stop's doing.
enum class FailureRule {
  // Every other task stops, earlier ones too: the batch is one whole (clips of one film, pieces
  // of one join) and whatever the others would still make is lost with it.
  stopEveryTask,
  // Only the tasks after it stop; the ones before run to their end, as a loop over the indices
  // would have run them, and an earlier failure among them takes its place.
  stopLaterTasks,
};

// How a batch runs beyond its tasks.
struct BatchRules {
  // Tasks running at once (at least one).
  int maxParallel = 1;
  FailureRule onFailure = FailureRule::stopEveryTask;
  // Called with each index in index order once its task has succeeded, one call at a time and on
  // the thread that runs the batch, while later tasks go on; an error it raises counts as the
  // failure of that index. Nothing is consumed past the earliest failure.
  std::function<void(std::size_t index)> consumeInOrder;
  // With consumeInOrder: a task begins only while its index is less than this many past the index
  // consumed next, which bounds what waits, finished but unconsumed. 0: no bound.
  std::size_t aheadLimit = 0;
  // Called on a task's thread just before the task, in index order, one call at a time.
  std::function<void(std::size_t index)> beginInOrder;
  // The batch's stop follows this token (none: the job's token).
  SharedCancellationToken parentStop;
};

// The worker threads of one job: a fixed number of slots, started once and shared by every stage
// that works side by side (clips, analyses, join pieces, morph frames). Work comes in batches;
// the thread that runs a batch takes part in it, so a task may run a batch of its own without
// waiting for a free slot. The job's token stops every batch.
//
// No thread of a batch sleeps on anything but the scheduler's own state, which every task's end
// and every consumed result changes: a task that may not begin yet (look-ahead, order) is simply
// not begun, so a cancel, which only ends tasks, always lets every waiter go on.
class JobScheduler {
public:
  // One task of a batch: its index and its stop token (set when the batch stops, or when the
  // rules stop this task).
  using Task = std::function<void(std::size_t index, const SharedCancellationToken &stop)>;

  // `slotCount` worker threads (at least one).
  JobScheduler(SharedCancellationToken jobStop, int slotCount = coreCount());
  ~JobScheduler();
  JobScheduler(const JobScheduler &) = delete;
  JobScheduler &operator=(const JobScheduler &) = delete;

  // The cores this process may use.
  static int coreCount();

  int slotCount() const { return int(workers_.size()); }
  const SharedCancellationToken &jobStop() const { return jobStop_; }

  // Runs task(i) for i = 0 .. count - 1 by `rules`, beginning them in index order. Returns once
  // every begun task has ended; then raises the cancellation error if the parent was cancelled,
  // else the earliest failure. Tasks that a stop overtakes before they begin are skipped.
  void runBatch(std::size_t count, const BatchRules &rules, const Task &task);
  // The same with every task stopped by the first failure.
  void runBatch(std::size_t count, int maxParallel, const Task &task,
                const SharedCancellationToken &parentStop = nullptr);

private:
  struct Batch;

  void work();
  Batch *openBatch() const;
  void runOne(Batch &batch, std::unique_lock<std::mutex> &lock);
  void consumeOne(Batch &batch, std::unique_lock<std::mutex> &lock);

  SharedCancellationToken jobStop_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Batch *> batches_;
  bool shuttingDown_ = false;
  std::vector<std::thread> workers_;
};
