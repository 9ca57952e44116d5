#include "tools/JobScheduler.h"

#include "tools/VideoProcessingError.h"

#include <QThread>

#include <algorithm>
#include <exception>
#include <map>

struct JobScheduler::Batch {
  std::size_t count = 0;
  const BatchRules *rules = nullptr;
  const Task *task = nullptr;
  SharedCancellationToken stop;
  std::size_t next = 0;
  int running = 0;
  // The stops of the running tasks, by index.
  std::map<std::size_t, SharedCancellationToken> taskStops;
  // Tasks whose beginInOrder has been called.
  std::size_t begun = 0;
  // The earliest failure so far and its index (count: none); no task at or past it begins.
  std::size_t failureIndex = 0;
  std::exception_ptr failure;
  // With consumeInOrder: which tasks have succeeded, and the index consumed next.
  std::vector<bool> succeeded;
  std::size_t consumed = 0;
  bool consuming = false;

  bool withinLookAhead() const {
    return !rules->consumeInOrder || rules->aheadLimit == 0 || next < consumed + rules->aheadLimit;
  }
  bool canBegin() const {
    return next < failureIndex && running < rules->maxParallel && withinLookAhead();
  }
  bool open() const { return canBegin() && !stop->isCancelled(); }
  bool canConsume() const {
    return rules->consumeInOrder && !consuming && consumed < failureIndex && succeeded[consumed];
  }

  // What the thread that runs the batch does next. The stop is read once: a cancel between two
  // reads could otherwise leave that thread waiting with no task left to wake it. It waits only
  // while a task runs, whose end wakes it.
  enum class Step { consume, run, wait, end };
  Step nextStep() const {
    const bool stopped = stop->isCancelled();
    if (!stopped && canConsume()) {
      return Step::consume;
    }
    if (!stopped && canBegin()) {
      return Step::run;
    }
    return running == 0 && !consuming ? Step::end : Step::wait;
  }

  void fail(std::size_t index, std::exception_ptr error) {
    if (index >= failureIndex) {
      return;
    }
    failureIndex = index;
    failure = std::move(error);
    if (rules->onFailure == FailureRule::stopEveryTask) {
      stop->cancel();
      return;
    }
    for (auto later = taskStops.upper_bound(index); later != taskStops.end(); ++later) {
      later->second->cancel();
    }
  }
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

void JobScheduler::runOne(Batch &batch, std::unique_lock<std::mutex> &lock) {
  const std::size_t index = batch.next++;
  ++batch.running;
  const auto stop = std::make_shared<CancellationToken>(batch.stop);
  batch.taskStops.emplace(index, stop);
  const BatchRules &rules = *batch.rules;
  std::exception_ptr error;
  if (rules.beginInOrder) {
    // The thread of the task before this one is already past this wait, so it never waits long.
    changed_.wait(lock, [&] { return batch.begun == index; });
    lock.unlock();
    try {
      rules.beginInOrder(index);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    ++batch.begun;
    changed_.notify_all();
  }
  lock.unlock();
  if (!error) {
    try {
      (*batch.task)(index, stop);
    } catch (...) {
      error = std::current_exception();
    }
  }
  lock.lock();
  --batch.running;
  batch.taskStops.erase(index);
  if (!error) {
    if (rules.consumeInOrder) {
      batch.succeeded[index] = true;
    }
  } else if (!stop->isCancelled()) {
    batch.fail(index, error);
  }
  changed_.notify_all();
}

void JobScheduler::consumeOne(Batch &batch, std::unique_lock<std::mutex> &lock) {
  const std::size_t index = batch.consumed;
  batch.consuming = true;
  lock.unlock();
  std::exception_ptr error;
  try {
    batch.rules->consumeInOrder(index);
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  batch.consuming = false;
  if (error) {
    batch.fail(index, error);
  } else {
    ++batch.consumed;
  }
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

void JobScheduler::runBatch(std::size_t count, const BatchRules &rules, const Task &task) {
  const SharedCancellationToken &parent = rules.parentStop ? rules.parentStop : jobStop_;
  parent->throwIfCancelled();
  BatchRules checked = rules;
  checked.maxParallel = std::max(1, rules.maxParallel);
  Batch batch;
  batch.count = count;
  batch.rules = &checked;
  batch.task = &task;
  batch.stop = std::make_shared<CancellationToken>(parent);
  batch.failureIndex = count;
  if (checked.consumeInOrder) {
    batch.succeeded.assign(count, false);
  }
  {
    std::unique_lock lock(mutex_);
    batches_.push_back(&batch);
    changed_.notify_all();
    // Consuming comes first: it lets the look-ahead move on for the workers.
    for (Batch::Step step = batch.nextStep(); step != Batch::Step::end; step = batch.nextStep()) {
      if (step == Batch::Step::consume) {
        consumeOne(batch, lock);
      } else if (step == Batch::Step::run) {
        runOne(batch, lock);
      } else {
        changed_.wait(lock);
      }
    }
    batches_.erase(std::find(batches_.begin(), batches_.end(), &batch));
  }
  parent->throwIfCancelled();
  if (batch.failure) {
    std::rethrow_exception(batch.failure);
  }
}

void JobScheduler::runBatch(std::size_t count, int maxParallel, const Task &task,
                            const SharedCancellationToken &parentStop) {
  BatchRules rules;
  rules.maxParallel = maxParallel;
  rules.parentStop = parentStop;
  runBatch(count, rules, task);
}
