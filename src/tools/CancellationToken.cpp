/*
 * Cancelling sets one token's flag and runs the wake-ups stored with it, under that token's lock.
 * A subscription stores its wake-up under one id with its token and every ancestor, and ending it
 * removes that id along the same chain. Both take the same lock, so ending waits for a wake-up in
 * progress.
 */
#include "tools/CancellationToken.h"

#include "tools/VideoProcessingError.h"

#include <algorithm>

void CancellationToken::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_.store(true);
  for (const auto &[id, wake] : wakes_) {
    wake();
  }
}

void CancellationToken::throwIfCancelled() const {
  if (isCancelled()) {
    throw VideoProcessingError::cancelled();
  }
}

CancellationToken::Subscription
CancellationToken::onCancel(std::shared_ptr<const CancellationToken> token,
                            std::function<void()> wake) {
  static std::atomic<std::uint64_t> lastId{0};
  Subscription subscription;
  subscription.id_ = ++lastId;
  // A parent's cancel sets no flag of its children, so the wake-up waits at every level.
  for (const CancellationToken *level = token.get(); level != nullptr;
       level = level->parent_.get()) {
    std::lock_guard lock(level->mutex_);
    level->wakes_.emplace_back(subscription.id_, wake);
  }
  subscription.token_ = std::move(token);
  // A cancel that came before the wake-up was in place at its level is seen here.
  if (subscription.token_->isCancelled()) {
    // A cancel that races with the registration can call wake here and in cancel() too, so wake
    // must bear repeated calls.
    wake();
  }
  return subscription;
}

CancellationToken::Subscription &
CancellationToken::Subscription::operator=(Subscription &&other) noexcept {
  if (this != &other) {
    // The old wake-up is withdrawn first: overwriting token_ and id_ would leave it registered
    // with nothing left to remove it.
    end();
    token_ = std::move(other.token_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void CancellationToken::Subscription::end() {
  for (const CancellationToken *level = token_.get(); level != nullptr;
       level = level->parent_.get()) {
    std::lock_guard lock(level->mutex_);
    auto &wakes = level->wakes_;
    wakes.erase(std::remove_if(wakes.begin(), wakes.end(),
                               [this](const auto &entry) { return entry.first == id_; }),
                wakes.end());
  }
  token_.reset();
}
