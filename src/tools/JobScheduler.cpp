/*
 * Spreads indexed tasks over a fixed set of threads. runBatch puts a batch on its own stack, lists
 * it in batches_ and then takes tasks from it alongside the workers, which pick theirs through
 * openBatch. The batch counters, the list and the shutdown flag are guarded by one mutex, released
 * only while a task runs or a thread waits. One condition variable announces new batches, ended
 * tasks and shutdown.
 */
#include "tools/JobScheduler.h"

#include "tools/VideoProcessingError.h"

#include <QThread>

#include <algorithm>
#include <exception>

struct JobScheduler::Batch {
  std::size_t count = 0;
  int maxParallel = 1;
  const Task *task = nullptr;
  SharedCancellationToken stop;
  std::size_t next = 0;
  int running = 0;
  std::exception_ptr failure;

  // With count 5 and maxParallel 2, tasks 0 and 1 start at once, and task 2 becomes available when
  // either of them ends.
  bool open() const { return next < count && running < maxParallel && !stop->isCancelled(); }
  bool ended() const { return running == 0 && (next >= count || stop->isCancelled()); }
};

JobScheduler::JobScheduler(SharedCancellationToken jobStop, int slotCount)
    : jobStop_(std::move(jobStop)) {
  const int workerCount = std::max(1, slotCount);
  workers_.reserve(std::size_t(workerCount));
  for (int i = 0; i < workerCount; ++i) {
    workers_.emplace_back([this] { work(); });
  }
}

JobScheduler::~JobScheduler() {
  {
    std::lock_guard lock(mutex_);
    shuttingDown_ = true;
  }
  changed_.notify_all();
  for (std::thread &worker : workers_) {
    worker.join();
  }
}

int JobScheduler::coreCount() {
  return std::max(1, QThread::idealThreadCount());
}

JobScheduler::Batch *JobScheduler::openBatch() const {
  // The newest batch first: it is nested in a task of an older one, which ends only after it.
  for (auto batch = batches_.rbegin(); batch != batches_.rend(); ++batch) {
    if ((*batch)->open()) {
      return *batch;
    }
  }
  return nullptr;
}

// Expects `lock` to be held and returns with it held. The index is claimed before unlocking, so no
// two threads get the same one.
void JobScheduler::runOne(Batch &batch, std::unique_lock<std::mutex> &lock) {
  const std::size_t index = batch.next++;
  ++batch.running;
  lock.unlock();
  std::exception_ptr error;
  try {
    (*batch.task)(index, batch.stop);
  } catch (...) {
    // An exception that left a worker's thread function would end the whole process, so it is
    // carried to the batch's owner instead.
    error = std::current_exception();
  }
  lock.lock();
  --batch.running;
  if (error && !batch.failure) {
    batch.failure = error;
    batch.stop->cancel();
  }
  // Wakes the owner, which may be waiting for the last task, and workers held back by maxParallel.
  changed_.notify_all();
}

void JobScheduler::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    Batch *batch = nullptr;
    changed_.wait(lock, [&] {
      batch = openBatch();
      return shuttingDown_ || batch != nullptr;
    });
    if (shuttingDown_) {
      return;
    }
    runOne(*batch, lock);
  }
}

void JobScheduler::runBatch(std::size_t count, int maxParallel, const Task &task,
                            const SharedCancellationToken &parentStop) {
  const SharedCancellationToken &parent = parentStop ? parentStop : jobStop_;
  parent->throwIfCancelled();
  Batch batch;
  batch.count = count;
  // With a limit of 0 the batch would never be open and its owner would wait forever.
  batch.maxParallel = std::max(1, maxParallel);
  batch.task = &task;
  batch.stop = std::make_shared<CancellationToken>(parent);
  {
    std::unique_lock lock(mutex_);
    batches_.push_back(&batch);
    changed_.notify_all();
    while (!batch.ended()) {
      if (batch.open()) {
        runOne(batch, lock);
      } else {
        changed_.wait(lock);
      }
    }
    // The batch must leave the list before this function returns, since the list points into this
    // stack frame.
    batches_.erase(std::find(batches_.begin(), batches_.end(), &batch));
  }
  // Asked before the failure, because tasks stopped by the parent may throw errors of their own
  // that would hide the cancellation.
  parent->throwIfCancelled();
  if (batch.failure) {
    std::rethrow_exception(batch.failure);
  }
}
