/*
 * Runs an external program with fork and execve and collects its standard output and error as one
 * text. run and runWithInput lead to runChild, which registers the child in running_ under mutex_,
 * learns through a status pipe whether the exec worked, and then loops: read output, check the
 * cancellation, escalate, test for the exit. Other threads may request a termination, but they
 * only send signals; the thread inside runChild reaps the child. A pid leaves running_ before it
 * is reaped, so no signal can reach another process that was given the same number.
 */
#include "tools/FFmpegService.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Limits each wait in the loop of runChild, so that a cancellation or exit is noticed even when
// the child prints nothing.
constexpr int pollIntervalMs = 20;

QString launchFailureReason(int error) {
  switch (error) {
  case ENOENT:
    return QStringLiteral("Die Datei existiert nicht.");
  case EACCES:
  case EPERM:
    return QStringLiteral("Keine Berechtigung zum Ausführen.");
  case ENOEXEC:
    return QStringLiteral("Die Datei ist kein ausführbares Programm.");
  case ENOTDIR:
    return QStringLiteral("Ein Teil des Pfads ist kein Ordner.");
  default:
    return QString::fromLocal8Bit(std::strerror(error));
  }
}

ProcessLaunchError launchError(const QString &executable, int error) {
  return ProcessLaunchError(QStringLiteral("%1 konnte nicht gestartet werden: %2")
                                .arg(QFileInfo(executable).fileName(), launchFailureReason(error)));
}

// Closes its descriptor at the end of the scope, also after an exception. Code that closes it
// earlier must set fd to -1, or the number is closed twice and may by then belong to another
// thread's file. Do not copy it, for the same reason.
struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};

// What the child needs between fork and exec; only async-signal-safe calls use it there.
struct ChildSetup {
  const char *program;
  char **argv;
  const char *directory;
  int outputFd;
  int statusFd;
  pid_t parent;
  // The child's standard input; -1 for /dev/null.
  int inputFd;
};

[[noreturn]] void failChild(int statusFd) {
  // Saved first, because later calls may change errno. _exit then skips the exit handlers and
  // buffered output inherited from the parent.
  const int error = errno;
  [[maybe_unused]] const ssize_t written = ::write(statusFd, &error, sizeof error);
  ::_exit(127);
}

// Runs in the forked child. The child dies with this process even when it is killed (SIGKILL
// leaves no time to stop children); it gets its own process group, so that a Ctrl+C in a terminal
// reaches only us and the cancellation decides what happens to it; and it starts with default
// signal handling and no blocked signals, whatever ours are.
[[noreturn]] void startChild(const ChildSetup &setup) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Covers a parent that died before prctl took effect: the child then already has another parent
  // and would get no signal. The kernel ties that signal to the forking thread, so the fork must
  // stay on the thread that waits for the child.
  if (::getppid() != setup.parent) {
    ::_exit(127);
  }
  ::setpgid(0, 0);
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  // An ignored signal stays ignored across exec, so without this SIGTERM could have no effect on
  // the child.
  for (const int signal : {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGQUIT}) {
    ::sigaction(signal, &defaultAction, nullptr);
  }
  // The signal mask also survives exec; a blocked SIGTERM would only stay pending.
  sigset_t noneBlocked;
  sigemptyset(&noneBlocked);
  ::sigprocmask(SIG_SETMASK, &noneBlocked, nullptr);
  const int input = setup.inputFd >= 0 ? setup.inputFd : ::open("/dev/null", O_RDONLY);
  if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(setup.outputFd, STDOUT_FILENO) < 0 ||
      ::dup2(setup.outputFd, STDERR_FILENO) < 0) {
    failChild(setup.statusFd);
  }
  // execve does not search PATH, and it resolves a relative program path from this new folder.
  if (setup.directory != nullptr && ::chdir(setup.directory) != 0) {
    failChild(setup.statusFd);
  }
  ::execve(setup.program, setup.argv, environ);
  // Reached only when execve failed, since a successful call does not return.
  failChild(setup.statusFd);
}

int exitCodeOf(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  // A child ended by SIGKILL gives 9 and one ended by SIGTERM gives 15, not the 128 + n of a
  // shell.
  if (WIFSIGNALED(status)) {
    return WTERMSIG(status);
  }
  return -1;
}

} // namespace

FFmpegService::~FFmpegService() {
  // Only asks the children to stop. One that ignores SIGTERM is killed later by escalateIfOverdue
  // on its own run thread, which lets the wait below end.
  terminateRunningProcess();
  // The threads inside run() reap their own children; wait until they have.
  while (hasRunningProcess()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

ProcessResult FFmpegService::run(const QString &executable, const QStringList &arguments,
                                 const std::optional<QString> &currentDirectory,
                                 const OutputCallback &onOutput,
                                 const SharedCancellationToken &cancellation) {
  return runChild(executable, arguments, currentDirectory, -1, onOutput, cancellation);
}

ProcessResult FFmpegService::runWithInput(const QString &executable, const QStringList &arguments,
                                          int standardInput, const OutputCallback &onOutput,
                                          const SharedCancellationToken &cancellation) {
  return runChild(executable, arguments, std::nullopt, standardInput, onOutput, cancellation);
}

ProcessResult FFmpegService::runChild(const QString &executable, const QStringList &arguments,
                                      const std::optional<QString> &currentDirectory,
                                      int standardInput, const OutputCallback &onOutput,
                                      const SharedCancellationToken &cancellation) {
  // Takes ownership before anything can throw, so the descriptor is closed on every path and the
  // caller must not close it again.
  FileDescriptor input{standardInput};
  if (cancellation) {
    cancellation->throwIfCancelled();
  }

  const QByteArray program = QFile::encodeName(executable);
  std::vector<QByteArray> encodedArguments;
  encodedArguments.reserve(arguments.size() + 1);
  encodedArguments.push_back(program);
  for (const QString &argument : arguments) {
    encodedArguments.push_back(argument.toUtf8());
  }
  // Built before the fork, because allocating in the child could wait forever for a lock another
  // thread held. The pointers refer into encodedArguments, which must not change from here on.
  std::vector<char *> argv;
  for (QByteArray &argument : encodedArguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  int pipeEnds[2];
  // Setting the flag in the same call keeps a program started by another thread from inheriting
  // the ends; a stray write end would delay end of file.
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    throw launchError(executable, errno);
  }
  FileDescriptor readEnd{pipeEnds[0]};
  FileDescriptor writeEnd{pipeEnds[1]};

  QByteArray directory;
  if (currentDirectory) {
    directory = QFile::encodeName(*currentDirectory);
  }
  // Tells the parent why the child could not run the program; closed by a successful exec.
  int statusEnds[2];
  if (::pipe2(statusEnds, O_CLOEXEC) != 0) {
    throw launchError(executable, errno);
  }
  FileDescriptor statusRead{statusEnds[0]};
  FileDescriptor statusWrite{statusEnds[1]};

  pid_t pid = 0;
  {
    // Registered under the lock in the same step as the start, so a concurrent termination either
    // sees the child or runs before it exists (and the cancellation check below catches that).
    std::lock_guard lock(mutex_);
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid == 0) {
      startChild(ChildSetup{program.constData(), argv.data(),
                            currentDirectory ? directory.constData() : nullptr, writeEnd.fd,
                            statusWrite.fd, parent, input.fd});
    }
    if (pid < 0) {
      throw launchError(executable, errno);
    }
    running_.emplace(pid, RunningChild{});
  }
  ::close(statusWrite.fd);
  statusWrite.fd = -1;
  if (input.fd >= 0) {
    ::close(input.fd);
    input.fd = -1;
  }
  int childError = 0;
  ssize_t reported = 0;
  // Waits for the exec. Success closes the last write end and gives 0 bytes, failure delivers the
  // child's errno. Our own write end must be closed before this, or the read would never end.
  while ((reported = ::read(statusRead.fd, &childError, sizeof childError)) < 0 && errno == EINTR) {
  }
  if (reported == sizeof childError) {
    {
      // Removed before waitpid, because the pid stays reserved until the child is reaped.
      std::lock_guard lock(mutex_);
      running_.erase(pid);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw launchError(executable, childError);
  }
  ::close(writeEnd.fd);
  writeEnd.fd = -1;
  ::fcntl(readEnd.fd, F_SETFL, ::fcntl(readEnd.fd, F_GETFL) | O_NONBLOCK);

  ProcessResult result;
  // Keeps an incomplete character between reads: if the two bytes of "ä" fall into different
  // reads, the first is held back until the second arrives. A piece can therefore be empty.
  QStringDecoder decoder(QStringDecoder::Utf8);
  char buffer[65536];
  bool pipeOpen = true;
  const auto takePiece = [&](qsizetype size) {
    const QString piece = decoder.decode(QByteArrayView(buffer, size));
    if (piece.isEmpty()) {
      return;
    }
    result.output += piece;
    if (onOutput) {
      // Runs on this thread without mutex_ held, so the callback may call terminateRunningProcess.
      onOutput(piece);
    }
  };
  // Reads until the pipe is empty, which needs the non-blocking mode set above. EAGAIN means no
  // data for now and keeps the pipe open; end of file or another error closes it for the loop.
  const auto drain = [&] {
    while (pipeOpen) {
      const ssize_t count = ::read(readEnd.fd, buffer, sizeof buffer);
      if (count > 0) {
        takePiece(count);
      } else if (count == 0 || (errno != EINTR)) {
        pipeOpen = count != 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        return;
      }
    }
  };

  while (true) {
    if (pipeOpen) {
      pollfd descriptor{readEnd.fd, POLLIN, 0};
      const int ready = ::poll(&descriptor, 1, pollIntervalMs);
      if (ready > 0) {
        drain();
      }
    } else {
      // The child may close its output and run on. Polling would then return at once each time, so
      // the loop sleeps instead.
      std::this_thread::sleep_for(std::chrono::milliseconds(pollIntervalMs));
    }
    if (cancellation && cancellation->isCancelled()) {
      requestTermination(pid);
    }
    escalateIfOverdue(pid);
    // Zeroed because waitid also returns 0 when no child has ended; si_pid then stays 0. WNOWAIT
    // leaves the ended child unreaped, which keeps its pid reserved until it is out of running_.
    // The loop ends with the child, not at end of file, as a process it started may still hold the
    // pipe.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      // Fetches what the child wrote between the last read and its exit.
      drain();
      break;
    }
  }

  {
    std::lock_guard lock(mutex_);
    running_.erase(pid);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = exitCodeOf(status);
  return result;
}

void FFmpegService::terminateRunningProcess() {
  std::lock_guard lock(mutex_);
  for (auto &[pid, child] : running_) {
    if (!child.terminationRequestedAt) {
      child.terminationRequestedAt = std::chrono::steady_clock::now();
      ::kill(pid, SIGTERM);
    }
  }
}

bool FFmpegService::hasRunningProcess() const {
  std::lock_guard lock(mutex_);
  return !running_.empty();
}

std::size_t FFmpegService::runningProcessCount() const {
  std::lock_guard lock(mutex_);
  return running_.size();
}

void FFmpegService::requestTermination(pid_t pid) {
  std::lock_guard lock(mutex_);
  const auto found = running_.find(pid);
  // After a cancellation runChild comes here on every turn. Only the first request sends SIGTERM
  // and sets the time; setting it again would put off SIGKILL without end.
  if (found != running_.end() && !found->second.terminationRequestedAt) {
    found->second.terminationRequestedAt = std::chrono::steady_clock::now();
    ::kill(pid, SIGTERM);
  }
}

void FFmpegService::escalateIfOverdue(pid_t pid) {
  std::lock_guard lock(mutex_);
  const auto found = running_.find(pid);
  // `killed` limits the escalation to one SIGKILL, and a child nobody asked to stop is left alone.
  if (found == running_.end() || !found->second.terminationRequestedAt || found->second.killed) {
    return;
  }
  if (std::chrono::steady_clock::now() - *found->second.terminationRequestedAt >=
      terminationGracePeriod) {
    found->second.killed = true;
    ::kill(pid, SIGKILL);
  }
}
