#pragma once

#include <atomic>
#include <memory>

// The cancellation flag of one job, shared by the controller (which sets it) and everything that
// works for the job (which checks it). Setting it cannot be undone.
class CancellationToken {
public:
  void cancel() { cancelled_.store(true); }
  bool isCancelled() const { return cancelled_.load(); }
  // Raises the cancellation error when the job has been cancelled.
  void throwIfCancelled() const;

private:
  std::atomic<bool> cancelled_{false};
};

using SharedCancellationToken = std::shared_ptr<CancellationToken>;
