#include "tools/ProcessRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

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

struct FileDescriptor {
  int fd = -1;
  FileDescriptor() = default;
  explicit FileDescriptor(int descriptor) : fd(descriptor) {}
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &operator=(const FileDescriptor &) = delete;
  ~FileDescriptor() { close(); }
  void close() {
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }
};

// What the child needs between its start and exec; only async-signal-safe calls use it there.
// Everything is in place before the child starts: a child that shares our memory must not
// allocate or take a lock (another thread may hold it, and never lets go while the child runs).
struct ChildSetup {
  const char *program;
  char **argv;
  const char *directory;
  int outputFd;
  int statusFd;
  pid_t parent;
  // The child's standard input: the fed end of runWithInput, or /dev/null.
  int inputFd;
};

[[noreturn]] void failChild(int statusFd) {
  const int error = errno;
  [[maybe_unused]] const ssize_t written = ::write(statusFd, &error, sizeof error);
  ::_exit(127);
}

bool resetsHandlerOf(int signal) {
  switch (signal) {
  case SIGINT:
  case SIGTERM:
  case SIGPIPE:
  case SIGHUP:
  case SIGQUIT:
    return true;
  default:
    return false;
  }
}

// Runs in the child, which starts with every signal blocked (see runChild). The child dies with
// this process even when it is killed (SIGKILL leaves no time to stop children); it gets its own
// process group, so that a Ctrl+C in a terminal reaches only us and the cancellation decides what
// happens to it; and it starts with default signal handling and no blocked signals, whatever ours
// are: the handlers are reset while everything is still blocked, so none of ours ever runs in the
// child, where it would write to our memory. Every other signal we catch is reset too, as exec
// would do anyway; one we ignore stays ignored across exec.
[[noreturn]] void startChild(const ChildSetup &setup) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != setup.parent) {
    ::_exit(127);
  }
  ::setpgid(0, 0);
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction current {};
    // Fails for the signals the C library keeps for itself; those stay as they are.
    if (resetsHandlerOf(signal) ||
        (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_DFL &&
         current.sa_handler != SIG_IGN)) {
      ::sigaction(signal, &defaultAction, nullptr);
    }
  }
  sigset_t noneBlocked;
  sigemptyset(&noneBlocked);
  ::sigprocmask(SIG_SETMASK, &noneBlocked, nullptr);
  if (::dup2(setup.inputFd, STDIN_FILENO) < 0 || ::dup2(setup.outputFd, STDOUT_FILENO) < 0 ||
      ::dup2(setup.outputFd, STDERR_FILENO) < 0) {
    failChild(setup.statusFd);
  }
  if (setup.directory != nullptr && ::chdir(setup.directory) != 0) {
    failChild(setup.statusFd);
  }
  ::execve(setup.program, setup.argv, environ);
  failChild(setup.statusFd);
}

// How the child is started, decided here once for the build.
//
// Normally it shares our memory and runs on a small stack of its own, and this thread sleeps
// until the child has called exec or ended (clone with CLONE_VM and CLONE_VFORK, as posix_spawn
// does): a fork would copy the page tables of the whole render, hundreds of megabytes, and then
// pay a copy-on-write fault for every page our other threads write to before the child's exec.
// The child shares this thread's errno as well, so that after a successful start errno says
// nothing about ours.
//
// Builds with AddressSanitizer, UndefinedBehaviorSanitizer (which is only built together with
// AddressSanitizer here) or ThreadSanitizer fork instead: their runtimes intercept sigaction,
// signal masks, dup2 and exec and keep per-thread state, which a child running on our memory
// would change under the parent's feet; instrumented code cannot run in such a child.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIRAVEL_CHILD_BY_FORK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MIRAVEL_CHILD_BY_FORK 1
#endif
#endif

#ifdef MIRAVEL_CHILD_BY_FORK

class ChildStarter {
public:
  // Fork needs nothing prepared.
  int preparationError() const { return 0; }
  // The child's process id, or -1 with errno set.
  pid_t start(const ChildSetup &setup) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      startChild(setup);
    }
    return pid;
  }
};

#else

class ChildStarter {
public:
  ChildStarter() {
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    mappedBytes_ = std::size_t(pageSize) + stackBytes;
    void *mapped = ::mmap(nullptr, mappedBytes_, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapped == MAP_FAILED) {
      preparationError_ = errno;
      return;
    }
    mapped_ = static_cast<char *>(mapped);
    // The page below the stack faults on an overflow rather than writing over other memory.
    if (::mprotect(mapped_, std::size_t(pageSize), PROT_NONE) != 0) {
      preparationError_ = errno;
    }
  }
  ChildStarter(const ChildStarter &) = delete;
  ChildStarter &operator=(const ChildStarter &) = delete;
  ~ChildStarter() {
    if (mapped_ != nullptr) {
      ::munmap(mapped_, mappedBytes_);
    }
  }

  // Why the stack could not be made (an errno value), or 0.
  int preparationError() const { return preparationError_; }

  // The child's process id, or -1 with errno set. Returns once the child has called exec or
  // ended, so the stack is free again.
  pid_t start(const ChildSetup &setup) {
    return ::clone(&runChildOnItsStack, mapped_ + mappedBytes_, CLONE_VM | CLONE_VFORK | SIGCHLD,
                   const_cast<ChildSetup *>(&setup));
  }

private:
  // Ample for startChild, which calls nothing but system calls.
  static constexpr std::size_t stackBytes = 64 * 1024;

  static int runChildOnItsStack(void *setup) { startChild(*static_cast<ChildSetup *>(setup)); }

  char *mapped_ = nullptr;
  std::size_t mappedBytes_ = 0;
  int preparationError_ = 0;
};

#endif

// The tail of a child's output kept for its result.
class OutputTail {
public:
  void append(const QString &piece) {
    text_ += piece;
    // Cut now and then rather than at every piece, so that keeping the tail stays cheap.
    if (text_.size() > 2 * ProcessRunner::keptOutputCharacters) {
      cut();
    }
  }
  QString take() {
    if (text_.size() > ProcessRunner::keptOutputCharacters) {
      cut();
      const qsizetype lineEnd = text_.indexOf(QLatin1Char('\n'));
      if (lineEnd >= 0) {
        text_.remove(0, lineEnd + 1);
      }
    }
    return std::move(text_);
  }

private:
  void cut() { text_.remove(0, text_.size() - ProcessRunner::keptOutputCharacters); }
  QString text_;
};

void wake(int eventFd) {
  const eventfd_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(eventFd, &one, sizeof one);
}

} // namespace

// One child from its start to its reaping, on the thread that started it.
class ProcessRunner::StartedChild final : public ChildInput {
public:
  StartedChild(ProcessRunner &service, pid_t pid, int output, int pidFd, int wakeFd, int input,
               const OutputCallback &onOutput, const SharedCancellationToken &cancellation)
      : service_(service), pid_(pid), output_(output), pidFd_(pidFd), wakeFd_(wakeFd),
        input_(input), onOutput_(onOutput), cancellation_(cancellation) {
    if (cancellation_) {
      cancelled_ = CancellationToken::onCancel(cancellation_, [wakeFd] { wake(wakeFd); });
    }
  }

  bool write(const char *bytes, std::size_t size) override {
    while (size > 0) {
      if (exited_ || input_.fd < 0 || (cancellation_ && cancellation_->isCancelled())) {
        return false;
      }
      const ssize_t sent = ::send(input_.fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) {
        bytes += sent;
        size -= std::size_t(sent);
      } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        waitOnce(input_.fd);
      } else if (sent < 0 && errno != EINTR) {
        return false;
      }
    }
    return true;
  }

  void endInput() { input_.close(); }

  // Stops the child, once an error leaves nobody to take its output.
  void abandon() {
    endInput();
    passOutputOn_ = false;
    service_.requestTermination(pid_);
  }

  ProcessResult wait() {
    while (!exited_) {
      waitOnce(-1);
    }
    // What the child wrote just before it ended; a grandchild that keeps the pipe open is not
    // waited for.
    drain();
    service_.forget(pid_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ProcessResult result;
    if (WIFSIGNALED(status)) {
      result.exitCode = -1;
      result.terminationSignal = WTERMSIG(status);
    } else {
      result.exitCode = WEXITSTATUS(status);
    }
    result.output = tail_.take();
    return result;
  }

private:
  // Sleeps until the child has output, ends, has to be stopped or escalated, or (with
  // `writable` >= 0) takes more input, and answers what came.
  void waitOnce(int writable) {
    pollfd watched[4] = {{pidFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
    // A negative descriptor is left out by poll.
    if (outputOpen_) {
      watched[2] = {output_, POLLIN, 0};
    }
    if (writable >= 0) {
      watched[3] = {writable, POLLOUT, 0};
    }
    const std::optional<std::chrono::milliseconds> untilKill = service_.escalateIfOverdue(pid_);
    const int timeoutMs = untilKill ? int(untilKill->count()) + 1 : -1;
    if (::poll(watched, 4, timeoutMs) < 0) {
      return;
    }
    if (watched[1].revents != 0) {
      eventfd_t count = 0;
      [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof count);
    }
    if (cancellation_ && cancellation_->isCancelled()) {
      service_.requestTermination(pid_);
    }
    service_.escalateIfOverdue(pid_);
    if (watched[2].revents != 0) {
      drain();
    }
    if (watched[0].revents != 0) {
      exited_ = true;
    }
  }

  void drain() {
    while (outputOpen_) {
      const ssize_t count = ::read(output_, buffer_, sizeof buffer_);
      if (count > 0) {
        take(count);
      } else if (count == 0) {
        outputOpen_ = false;
      } else if (errno != EINTR) {
        outputOpen_ = errno == EAGAIN || errno == EWOULDBLOCK;
        return;
      }
    }
  }

  void take(ssize_t size) {
    const QString piece = decoder_.decode(QByteArrayView(buffer_, size));
    if (piece.isEmpty()) {
      return;
    }
    tail_.append(piece);
    if (onOutput_ && passOutputOn_) {
      onOutput_(piece);
    }
  }

  ProcessRunner &service_;
  pid_t pid_;
  int output_;
  int pidFd_;
  int wakeFd_;
  FileDescriptor input_;
  const OutputCallback &onOutput_;
  SharedCancellationToken cancellation_;
  CancellationToken::Subscription cancelled_;
  QStringDecoder decoder_{QStringDecoder::Utf8};
  OutputTail tail_;
  char buffer_[65536];
  bool outputOpen_ = true;
  bool exited_ = false;
  bool passOutputOn_ = true;
};

ProcessRunner::~ProcessRunner() {
  terminateRunningProcess();
  // The threads inside run() reap their own children; wait until they have.
  std::unique_lock lock(mutex_);
  childrenEnded_.wait(lock, [this] { return running_.empty(); });
}

ProcessResult ProcessRunner::run(const QString &executable, const QStringList &arguments,
                                 const std::optional<QString> &currentDirectory,
                                 const OutputCallback &onOutput,
                                 const SharedCancellationToken &cancellation) {
  return runChild(executable, arguments, currentDirectory, nullptr, onOutput, cancellation);
}

ProcessResult ProcessRunner::runWithInput(const QString &executable, const QStringList &arguments,
                                          const InputWriter &writeInput,
                                          const OutputCallback &onOutput,
                                          const SharedCancellationToken &cancellation,
                                          const std::optional<QString> &currentDirectory) {
  return runChild(executable, arguments, currentDirectory, &writeInput, onOutput, cancellation);
}

ProcessResult ProcessRunner::runChild(const QString &executable, const QStringList &arguments,
                                      const std::optional<QString> &currentDirectory,
                                      const InputWriter *writeInput, const OutputCallback &onOutput,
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
  // A socket rather than a pipe for a fed input: writing to it after the child has gone fails
  // with an error instead of raising SIGPIPE in this process.
  FileDescriptor inputEnd;
  FileDescriptor childInputEnd;
  if (writeInput) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      throw launchError(executable, errno);
    }
    inputEnd.fd = ends[0];
    childInputEnd.fd = ends[1];
  } else {
    childInputEnd.fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (childInputEnd.fd < 0) {
      throw launchError(executable, errno);
    }
  }
  FileDescriptor wakeFd{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  if (wakeFd.fd < 0) {
    throw launchError(executable, errno);
  }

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
  ChildStarter starter;
  if (starter.preparationError() != 0) {
    throw launchError(executable, starter.preparationError());
  }
  const ChildSetup setup{
      program.constData(), argv.data(),    currentDirectory ? directory.constData() : nullptr,
      writeEnd.fd,         statusWrite.fd, ::getpid(),
      childInputEnd.fd};

  pid_t pid = 0;
  FileDescriptor pidFd;
  int pidFdError = 0;
  {
    // Registered under the lock in the same step as the start, so a concurrent termination either
    // sees the child or runs before it exists (and the cancellation check below catches that).
    std::lock_guard lock(mutex_);
    // Every signal is blocked across the start, so that no handler of this process runs in the
    // child before it has reset them; the parent gets its own mask back right after.
    sigset_t everySignal;
    sigset_t previousMask;
    sigfillset(&everySignal);
    ::pthread_sigmask(SIG_SETMASK, &everySignal, &previousMask);
    // PR_SET_PDEATHSIG, set in the child, fires when the thread that started it ends, not only the
    // process: this thread must live until the child has ended. It does, since it waits for the
    // child below (and feeds its input from here), and never hands the child to another thread.
    pid = starter.start(setup);
    // Only a failed start leaves errno meaningful: a started child may have written to it.
    const int startError = pid < 0 ? errno : 0;
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    if (pid < 0) {
      throw launchError(executable, startError);
    }
    // The child is ours and not yet reaped, so its process id cannot name another process here.
    // Called directly: glibc 2.36 declares pidfd_open without C linkage for C++.
    pidFd.fd = int(::syscall(SYS_pidfd_open, pid, 0));
    pidFdError = errno;
    running_.emplace(pid, RunningChild{wakeFd.fd, std::nullopt, false});
  }
  statusWrite.close();
  childInputEnd.close();
  int childError = 0;
  ssize_t reported = 0;
  while ((reported = ::read(statusRead.fd, &childError, sizeof childError)) < 0 && errno == EINTR) {
  }
  if (reported == sizeof childError || pidFd.fd < 0) {
    const int error = reported == sizeof childError ? childError : pidFdError;
    if (reported != sizeof childError) {
      ::kill(pid, SIGKILL);
    }
    forget(pid);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw launchError(executable, error);
  }
  writeEnd.close();
  ::fcntl(readEnd.fd, F_SETFL, ::fcntl(readEnd.fd, F_GETFL) | O_NONBLOCK);

  StartedChild child(*this, pid, readEnd.fd, pidFd.fd, wakeFd.fd, std::exchange(inputEnd.fd, -1),
                     onOutput, cancellation);
  if (writeInput) {
    try {
      (*writeInput)(child);
    } catch (...) {
      child.abandon();
      child.wait();
      throw;
    }
    child.endInput();
  }
  try {
    return child.wait();
  } catch (...) {
    // The output callback failed: nobody takes the child's output any more.
    child.abandon();
    child.wait();
    throw;
  }
}

void ProcessRunner::terminateRunningProcess() {
  std::lock_guard lock(mutex_);
  for (auto &[pid, child] : running_) {
    if (!child.terminationRequestedAt) {
      child.terminationRequestedAt = std::chrono::steady_clock::now();
      ++stoppedChildren_;
      ::kill(pid, SIGTERM);
      // Its waiting thread learns of the grace period that now runs.
      wake(child.wakeFd);
    }
  }
}

bool ProcessRunner::hasRunningProcess() const {
  std::lock_guard lock(mutex_);
  return !running_.empty();
}

std::size_t ProcessRunner::stoppedChildCount() const {
  std::lock_guard lock(mutex_);
  return stoppedChildren_;
}

std::size_t ProcessRunner::runningProcessCount() const {
  std::lock_guard lock(mutex_);
  return running_.size();
}

void ProcessRunner::requestTermination(pid_t pid) {
  std::lock_guard lock(mutex_);
  const auto found = running_.find(pid);
  if (found != running_.end() && !found->second.terminationRequestedAt) {
    found->second.terminationRequestedAt = std::chrono::steady_clock::now();
    ++stoppedChildren_;
    ::kill(pid, SIGTERM);
  }
}

std::optional<std::chrono::milliseconds> ProcessRunner::escalateIfOverdue(pid_t pid) {
  std::lock_guard lock(mutex_);
  const auto found = running_.find(pid);
  if (found == running_.end() || !found->second.terminationRequestedAt || found->second.killed) {
    return std::nullopt;
  }
  const auto due = *found->second.terminationRequestedAt + terminationGracePeriod;
  const auto now = std::chrono::steady_clock::now();
  if (now >= due) {
    found->second.killed = true;
    ::kill(pid, SIGKILL);
    return std::nullopt;
  }
  return std::chrono::ceil<std::chrono::milliseconds>(due - now);
}

void ProcessRunner::forget(pid_t pid) {
  {
    std::lock_guard lock(mutex_);
    running_.erase(pid);
  }
  childrenEnded_.notify_all();
}
