#pragma once

#include "tools/CancellationToken.h"
#include "tools/MiravelError.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sys/types.h>

// How a child process ended, and the end of what it wrote to standard output and standard error,
// merged in arrival order.
struct ProcessResult {
  // The status the child exited with; -1 when a signal ended it.
  int exitCode = 0;
  // The signal that ended the child (the termination of a cancel, the kill after the grace period,
  // a crash), if a signal did. A child that exits with status 15 was not ended by SIGTERM.
  std::optional<int> terminationSignal;
  // The last ProcessRunner::keptOutputCharacters of the output; when cut, from a line's start.
  QString output;
};

// A child that could not be started; the description names the program and the reason.
class ProcessLaunchError : public DescribedError {
  using DescribedError::DescribedError;
};

// The standard input of a running child, written on the thread that started it; the child's
// output goes on to the output callback meanwhile, so that a child writing much cannot block on a
// full pipe while its input waits.
class ChildInput {
public:
  virtual ~ChildInput() = default;
  // Writes all of `bytes`; false once the child takes no more (it has closed its input or ended,
  // or is being stopped by the cancellation).
  virtual bool write(const char *bytes, std::size_t size) = 0;
};

// Runs programs (ffmpeg and ffprobe above all) as child processes, never through a shell: standard
// output and standard error share one pipe, standard input is /dev/null or fed by the caller,
// output pieces are passed on as they arrive. The waiting thread sleeps until the child has
// output, ends, or has to be stopped. A child dies with this process, also when it is killed
// outright. Several children may run at once (from several threads); terminating stops all of
// them, first politely, then with SIGKILL after a short grace period.
class ProcessRunner {
public:
  using OutputCallback = std::function<void(const QString &piece)>;
  // Feeds a child's standard input while the child runs (see runWithInput).
  using InputWriter = std::function<void(ChildInput &input)>;

  ProcessRunner() = default;
  ProcessRunner(const ProcessRunner &) = delete;
  ProcessRunner &operator=(const ProcessRunner &) = delete;
  // Terminates and waits for whatever still runs.
  ~ProcessRunner();

  // Starts `executable` with `arguments` in `currentDirectory` (none: this process's folder) and
  // waits until it has ended. `onOutput` is called on the calling thread with each decoded piece.
  // Fails with the cancellation error when `cancellation` is already set on entry, and with
  // ProcessLaunchError when the program cannot be started. A non-zero exit is no failure. When
  // `cancellation` is set while the child runs, the child is terminated and its result returned.
  ProcessResult run(const QString &executable, const QStringList &arguments,
                    const std::optional<QString> &currentDirectory = std::nullopt,
                    const OutputCallback &onOutput = {},
                    const SharedCancellationToken &cancellation = nullptr);

  // The same with the child's standard input fed by `writeInput`, which is called on the calling
  // thread once the child has started: the child runs beside whatever `writeInput` does, and needs
  // no thread of its own (in `currentDirectory`, or this process's folder). When `writeInput`
  // returns, the child's input ends and the child is waited for. When it raises an error, the child
  // is terminated and waited for, and the error raised again.
  ProcessResult runWithInput(const QString &executable, const QStringList &arguments,
                             const InputWriter &writeInput, const OutputCallback &onOutput,
                             const SharedCancellationToken &cancellation,
                             const std::optional<QString> &currentDirectory = std::nullopt);

  // Asks every running child to terminate (SIGTERM); children that are still alive after the
  // grace period are killed. Returns at once. Does nothing when no child runs.
  void terminateRunningProcess();

  bool hasRunningProcess() const;
  std::size_t runningProcessCount() const;
  // How many children were told to stop (by terminateRunningProcess, a cancellation or their own
  // caller) since this runner was made; a child told twice counts once.
  std::size_t stoppedChildCount() const;

  static constexpr std::chrono::milliseconds terminationGracePeriod{300};
  // What a result keeps of a child's output: enough for every listing and probe that is parsed,
  // while a child that writes without end costs no more memory than this.
  static constexpr qsizetype keptOutputCharacters = 1 << 20;

private:
  class StartedChild;
  friend class StartedChild;

  struct RunningChild {
    // Wakes the thread that waits for the child (an eventfd).
    int wakeFd = -1;
    std::optional<std::chrono::steady_clock::time_point> terminationRequestedAt;
    bool killed = false;
  };

  ProcessResult runChild(const QString &executable, const QStringList &arguments,
                         const std::optional<QString> &currentDirectory,
                         const InputWriter *writeInput, const OutputCallback &onOutput,
                         const SharedCancellationToken &cancellation);
  void requestTermination(pid_t pid);
  // Kills the child once its grace period is over; returns how long until then (none: no
  // termination pending).
  std::optional<std::chrono::milliseconds> escalateIfOverdue(pid_t pid);
  void forget(pid_t pid);

  mutable std::mutex mutex_;
  std::condition_variable childrenEnded_;
  // Children started and not yet reaped. A child leaves the map before it is reaped, so a signal is
  // never sent to a process id the system may already have given to another process.
  std::map<pid_t, RunningChild> running_;
  std::size_t stoppedChildren_ = 0;
};
