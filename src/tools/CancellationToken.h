#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The cancellation flag of one job, shared by the controller (which sets it) and everything that
// works for the job (which checks it). Setting it cannot be undone. A token made under a `parent`
// counts as set once the parent is: a part of the job can be stopped alone, and stops with the job.
// Whoever sleeps until something happens (a child's end, say) subscribes a wake-up, so that a
// cancel reaches it at once instead of at its next look at the flag.
class CancellationToken {
public:
  explicit CancellationToken(std::shared_ptr<const CancellationToken> parent = nullptr)
      : parent_(std::move(parent)) {}
  CancellationToken(const CancellationToken &) = delete;
  CancellationToken &operator=(const CancellationToken &) = delete;

  void cancel();
  bool isCancelled() const { return cancelled_.load() || (parent_ && parent_->isCancelled()); }
  // Raises the cancellation error when the job has been cancelled.
  void throwIfCancelled() const;

  // A wake-up called when the token (or one of its parents) is set, for as long as the
  // subscription lives. Ending it waits for a call in progress, so what the wake-up touches may be
  // let go right after.
  class Subscription {
  public:
    Subscription() = default;
    Subscription(Subscription &&other) noexcept
        : token_(std::move(other.token_)), id_(std::exchange(other.id_, 0)) {}
    Subscription &operator=(Subscription &&other) noexcept;
    ~Subscription() { end(); }

  private:
    friend class CancellationToken;
    void end();
    std::shared_ptr<const CancellationToken> token_;
    std::uint64_t id_ = 0;
  };

  // Calls `wake` once `token` is set; at once when it already is. `wake` runs on the thread that
  // sets the token, under the token's lock: it must be quick and must not touch any token.
  [[nodiscard]] static Subscription onCancel(std::shared_ptr<const CancellationToken> token,
                                             std::function<void()> wake);

private:
  std::shared_ptr<const CancellationToken> parent_;
  std::atomic<bool> cancelled_{false};
  mutable std::mutex mutex_;
  mutable std::vector<std::pair<std::uint64_t, std::function<void()>>> wakes_;
};

using SharedCancellationToken = std::shared_ptr<CancellationToken>;
