#pragma once

#include <atomic>
#include <memory>

// The cancellation flag of one job, shared by the controller (which sets it) and everything that
// works for the job (which checks it). Setting it cannot be undone. A token made under a `parent`
// counts as set once the parent is: a part of the job can be stopped alone, and stops with the job.
class CancellationToken {
public:
  explicit CancellationToken(std::shared_ptr<const CancellationToken> parent = nullptr)
      : parent_(std::move(parent)) {}

  void cancel() { cancelled_.store(true); }
  bool isCancelled() const { return cancelled_.load() || (parent_ && parent_->isCancelled()); }
  // Raises the cancellation error when the job has been cancelled.
  void throwIfCancelled() const;

private:
  std::shared_ptr<const CancellationToken> parent_;
  std::atomic<bool> cancelled_{false};
};

using SharedCancellationToken = std::shared_ptr<CancellationToken>;
