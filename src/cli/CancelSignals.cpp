/*
 * Carries signals out of the handler through a pipe: the handler writes the signal number as one
 * byte, and a notifier on the read end drains the pipe on the event loop and calls the callback
 * once per byte. The handler can reach only file-level state, so the pipe is shared and only one
 * instance may live at a time.
 */
#include "cli/CancelSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

constexpr int cancellingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void forwardSignal(int signal) {
  const auto byte = static_cast<unsigned char>(signal);
  // Nothing else is safe in a signal handler; a full pipe already holds a pending cancel.
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

CancelSignals::CancelSignals(std::function<void(int signal)> onSignal, QObject *parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return;
  }
  notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    unsigned char buffer[16];
    ssize_t count = 0;
    while ((count = ::read(signalPipe[0], buffer, sizeof buffer)) > 0) {
      for (ssize_t i = 0; i < count; ++i) {
        onSignal_(buffer[i]);
      }
    }
  });
  // The handlers go in only after the pipe and its reader exist; if the pipe cannot be made, the
  // signals keep their previous effect.
  struct sigaction action {};
  action.sa_handler = forwardSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : cancellingSignals) {
    sigaction(signal, &action, nullptr);
  }
  std::signal(SIGPIPE, SIG_IGN);
}

CancelSignals::~CancelSignals() {
  for (const int signal : cancellingSignals) {
    std::signal(signal, SIG_DFL);
  }
  std::signal(SIGPIPE, SIG_DFL);
  // The notifier has to go before the descriptor it watches is closed.
  delete notifier_;
  if (signalPipe[0] >= 0) {
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
  }
}
