#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGINT, SIGTERM, SIGHUP (terminal closed, connection dropped) and SIGQUIT into a call on
// the event loop's thread, with the signal's number, where it is safe to cancel a render. While
// an instance lives, the signals no longer end the process by themselves, and a write to a closed
// pipe (SIGPIPE) fails instead of ending it.
class CancelSignals : public QObject {
  Q_OBJECT

public:
  explicit CancelSignals(std::function<void(int signal)> onSignal, QObject *parent = nullptr);
  ~CancelSignals() override;

private:
  std::function<void(int signal)> onSignal_;
  QSocketNotifier *notifier_ = nullptr;
};
