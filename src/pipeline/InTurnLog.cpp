/*
 * Merges the output of items running side by side into one job log in item order. Calls for the
 * item at `turn_` go straight to the job, while log lines and process output of later items wait
 * in `held_`; finish marks an item and flushTurn moves the turn on. One mutex guards turn, queues
 * and flags and stays locked while the job is written to, so lines cannot overtake each other.
 */
#include "pipeline/InTurnLog.h"

#include <algorithm>

InTurnLog::InTurnLog(JobContext &job, std::size_t itemCount)
    : job_(job), held_(itemCount), finished_(itemCount, false) {}

void InTurnLog::write(const Line &line) {
  if (line.processOutput) {
    job_.appendProcessOutput(line.text);
  } else {
    job_.appendLog(line.text);
  }
}

void InTurnLog::appendLog(std::size_t item, const QString &message) {
  std::lock_guard lock(mutex_);
  if (item == turn_) {
    job_.appendLog(message);
  } else {
    held_[item].push_back({false, message});
  }
}

void InTurnLog::appendProcessOutput(std::size_t item, const QString &piece) {
  std::lock_guard lock(mutex_);
  if (item == turn_) {
    job_.appendProcessOutput(piece);
  } else {
    held_[item].push_back({true, piece});
  }
}

void InTurnLog::setProgressText(std::size_t item, const QString &text) {
  std::lock_guard lock(mutex_);
  // A later item's text is dropped, not held, and does not appear once its turn comes.
  if (item == turn_) {
    job_.setProgressText(text);
  }
}

// Needs `mutex_` held. Items may finish out of order: if item 1 finishes first, the turn stays at
// 0; finish(0) then writes item 1's lines too and moves on to 2.
void InTurnLog::flushTurn() {
  while (turn_ < held_.size()) {
    for (const Line &line : held_[turn_]) {
      write(line);
    }
    held_[turn_].clear();
    // An unfinished item keeps the turn with its queue emptied, so its next lines go straight to
    // the job.
    if (!finished_[turn_]) {
      return;
    }
    ++turn_;
  }
}

void InTurnLog::finish(std::size_t item) {
  std::lock_guard lock(mutex_);
  finished_[item] = true;
  flushTurn();
}

void InTurnLog::flushAll() {
  std::lock_guard lock(mutex_);
  // An item that never called finish would otherwise stop the flush at its place.
  std::fill(finished_.begin(), finished_.end(), true);
  flushTurn();
}

InTurnItemContext::InTurnItemContext(JobContext &job, InTurnLog &log, std::size_t item,
                                     SharedCancellationToken stop)
    : JobContext(0), job_(job), log_(log), item_(item), stop_(std::move(stop)) {}

void InTurnItemContext::appendLog(const QString &message) {
  log_.appendLog(item_, message);
}

void InTurnItemContext::appendProcessOutput(const QString &piece) {
  log_.appendProcessOutput(item_, piece);
}

// Lines still held for later items are not among these.
QStringList InTurnItemContext::logs() const {
  return job_.logs();
}

void InTurnItemContext::setProgressText(const QString &text) {
  log_.setProgressText(item_, text);
}

void InTurnItemContext::setWarningText(const QString &text) {
  job_.setWarningText(text);
}

void InTurnItemContext::setWorkingFolder(const QString &path, WorkingFolderUse use) {
  job_.setWorkingFolder(path, use);
}

std::optional<QString> InTurnItemContext::workingFolder() const {
  return job_.workingFolder();
}

void InTurnItemContext::recordProject(const MiravelProject &project) {
  job_.recordProject(project);
}

ProcessRunner &InTurnItemContext::service() {
  return job_.service();
}

SharedCancellationToken InTurnItemContext::cancellation() const {
  return stop_;
}

JobScheduler &InTurnItemContext::scheduler() {
  return job_.scheduler();
}
