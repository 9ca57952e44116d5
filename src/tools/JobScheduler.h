#pragma once

#include "tools/CancellationToken.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The worker threads of one job: a fixed number of slots, started once and shared by every stage
// that works side by side (clips, analyses, join pieces, morph frames). Work comes in batches;
// the thread that runs a batch takes part in it, so a task may run a batch of its own without
// waiting for a free slot. The job's token stops every batch.
class JobScheduler {
public:
  // One task of a batch: its index and the batch's stop token (set when the batch stops).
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

  // Runs task(i) for i = 0 .. count - 1, at most `maxParallel` at a time, in index order of their
  // starts. The batch's stop token follows `parentStop` (none: the job's token). The first task
  // that throws stops the batch: its token is set and no further task begins. Returns once every
  // begun task has ended; then raises the cancellation error if the parent was cancelled, else the
  // first exception thrown. A stopped batch skips the tasks that had not begun.
  void runBatch(std::size_t count, int maxParallel, const Task &task,
                const SharedCancellationToken &parentStop = nullptr);

private:
  struct Batch;

  void work();
  Batch *openBatch() const;
  void runOne(Batch &batch, std::unique_lock<std::mutex> &lock);

  SharedCancellationToken jobStop_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Batch *> batches_;
  bool shuttingDown_ = false;
  std::vector<std::thread> workers_;
};
