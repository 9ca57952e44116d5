#pragma once

#include "tools/CancellationToken.h"
#include "tools/MiravelError.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sys/types.h>

// How a child process ended: its exit code (or the number of the signal that ended it) and
// everything it wrote to standard output and standard error, merged in arrival order.
struct ProcessResult {
  int exitCode = 0;
  QString output;
};

// A child that could not be started; the description names the program and the reason.
class ProcessLaunchError : public DescribedError {
  using DescribedError::DescribedError;
};

// Runs ffmpeg and ffprobe (or any program) as child processes, never through a shell: standard
// output and standard error share one pipe, standard input is /dev/null, output pieces are passed
// on as they arrive. A child dies with this process, also when it is killed outright. Several children may run at once (from several threads); terminating stops
// all of them, first politely, then with SIGKILL after a short grace period.
class FFmpegService {
public:
  using OutputCallback = std::function<void(const QString &piece)>;

  FFmpegService() = default;
  FFmpegService(const FFmpegService &) = delete;
  FFmpegService &operator=(const FFmpegService &) = delete;
  // Terminates and waits for whatever still runs.
  ~FFmpegService();

  // Starts `executable` with `arguments` in `currentDirectory` (none: this process's folder) and
  // waits until it has ended. `onOutput` is called on the calling thread with each decoded piece.
  // Fails with the cancellation error when `cancellation` is already set on entry, and with
  // ProcessLaunchError when the program cannot be started. A non-zero exit is no failure. When
  // `cancellation` is set while the child runs, the child is terminated and its result returned.
  ProcessResult run(const QString &executable, const QStringList &arguments,
                    const std::optional<QString> &currentDirectory = std::nullopt,
                    const OutputCallback &onOutput = {},
                    const SharedCancellationToken &cancellation = nullptr);

  // The same with the child's standard input read from `standardInput` instead of /dev/null. The
  // descriptor is closed here once the child has it (also when it cannot start), so that a writer
  // on its other end learns when the child has gone.
  ProcessResult runWithInput(const QString &executable, const QStringList &arguments,
                             int standardInput, const OutputCallback &onOutput,
                             const SharedCancellationToken &cancellation);

  // Asks every running child to terminate (SIGTERM); children that are still alive after the
  // grace period are killed. Returns at once. Does nothing when no child runs.
  void terminateRunningProcess();

  bool hasRunningProcess() const;
  std::size_t runningProcessCount() const;

  static constexpr std::chrono::milliseconds terminationGracePeriod{300};

private:
  struct RunningChild {
    std::optional<std::chrono::steady_clock::time_point> terminationRequestedAt;
    bool killed = false;
  };

  ProcessResult runChild(const QString &executable, const QStringList &arguments,
                         const std::optional<QString> &currentDirectory, int standardInput,
                         const OutputCallback &onOutput,
                         const SharedCancellationToken &cancellation);
  void requestTermination(pid_t pid);
  void escalateIfOverdue(pid_t pid);

  mutable std::mutex mutex_;
  // Children started and not yet reaped. A child leaves the map before it is reaped, so a signal is
  // never sent to a process id the system may already have given to another process.
  std::map<pid_t, RunningChild> running_;
};
