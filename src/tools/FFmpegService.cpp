#include "tools/FFmpegService.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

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

// Owns the file actions and attributes of one spawn so that every exit path releases them.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};

int exitCodeOf(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  if (WIFSIGNALED(status)) {
    return WTERMSIG(status);
  }
  return -1;
}

} // namespace

FFmpegService::~FFmpegService() {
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
  std::vector<char *> argv;
  for (QByteArray &argument : encodedArguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    throw launchError(executable, errno);
  }
  FileDescriptor readEnd{pipeEnds[0]};
  FileDescriptor writeEnd{pipeEnds[1]};

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, writeEnd.fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, writeEnd.fd, STDERR_FILENO);
  QByteArray directory;
  if (currentDirectory) {
    directory = QFile::encodeName(*currentDirectory);
    posix_spawn_file_actions_addchdir_np(&setup.actions, directory.constData());
  }
  // The child gets its own process group, so that a Ctrl+C in a terminal reaches only us and the
  // cancellation decides what happens to the child; and default signal handling whatever ours is.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGHUP);
  sigset_t noneBlocked;
  sigemptyset(&noneBlocked);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                                  POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setsigmask(&setup.attributes, &noneBlocked);

  pid_t pid = 0;
  {
    // Registered under the lock in the same step as the spawn, so a concurrent termination either
    // sees the child or runs before it exists (and the cancellation check below catches that).
    std::lock_guard lock(mutex_);
    const int spawnError = posix_spawn(&pid, program.constData(), &setup.actions,
                                       &setup.attributes, argv.data(), environ);
    if (spawnError != 0) {
      throw launchError(executable, spawnError);
    }
    running_.emplace(pid, RunningChild{});
  }
  ::close(writeEnd.fd);
  writeEnd.fd = -1;
  ::fcntl(readEnd.fd, F_SETFL, ::fcntl(readEnd.fd, F_GETFL) | O_NONBLOCK);

  ProcessResult result;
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
      onOutput(piece);
    }
  };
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
      std::this_thread::sleep_for(std::chrono::milliseconds(pollIntervalMs));
    }
    if (cancellation && cancellation->isCancelled()) {
      requestTermination(pid);
    }
    escalateIfOverdue(pid);
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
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
  if (found != running_.end() && !found->second.terminationRequestedAt) {
    found->second.terminationRequestedAt = std::chrono::steady_clock::now();
    ::kill(pid, SIGTERM);
  }
}

void FFmpegService::escalateIfOverdue(pid_t pid) {
  std::lock_guard lock(mutex_);
  const auto found = running_.find(pid);
  if (found == running_.end() || !found->second.terminationRequestedAt || found->second.killed) {
    return;
  }
  if (std::chrono::steady_clock::now() - *found->second.terminationRequestedAt >=
      terminationGracePeriod) {
    found->second.killed = true;
    ::kill(pid, SIGKILL);
  }
}
