#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a call on the event loop's thread, where it is safe to cancel a
// render. While an instance lives, the signals no longer end the process by themselves.
class CancelSignals : public QObject {
  Q_OBJECT

public:
  explicit CancelSignals(std::function<void()> onSignal, QObject *parent = nullptr);
  ~CancelSignals() override;

private:
  std::function<void()> onSignal_;
  QSocketNotifier *notifier_ = nullptr;
};
