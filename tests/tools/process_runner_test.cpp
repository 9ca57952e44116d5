/*
 * Starts real child processes, mostly small /bin/sh scripts, through ProcessRunner and checks the
 * merged output, exit code, ending signal or exception that comes back. Where timing matters, the
 * child's output triggers the callback, which then creates a file, cancels a token or terminates
 * the child, so the order does not rest on sleeps alone. Stopping a running child from outside
 * yields a result with its signal, while launch failures, a job cancelled beforehand and a failing
 * input writer surface as exceptions. The tests rely on Linux's /proc and on the German error
 * texts.
 */
#include "tools/MiravelError.h"
#include "tools/ProcessRunner.h"
#include "tools/VideoProcessingError.h"

#include "support/ShellWait.h"
#include "support/TestMedia.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>
#include <thread>

namespace {

const QString shell = QStringLiteral("/bin/sh");

// The whole script travels as the single argument after -c, so the shell parses it and any quoting
// inside is up to the calling test.
ProcessResult runShell(ProcessRunner &service, const QString &script,
                       const ProcessRunner::OutputCallback &onOutput = {},
                       const SharedCancellationToken &cancellation = nullptr) {
  return service.run(shell, {QStringLiteral("-c"), script}, std::nullopt, onOutput, cancellation);
}

} // namespace

TEST(ProcessRunner, MergesStandardOutputAndErrorInArrivalOrder) {
  ProcessRunner service;
  // The middle word goes to standard error. Output collected per stream and joined afterwards
  // would read one, three, two.
  const ProcessResult result = runShell(
      service, QStringLiteral("echo one; sleep 0.05; echo two >&2; sleep 0.05; echo three"));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, QStringLiteral("one\ntwo\nthree\n"));
}

TEST(ProcessRunner, PassesPiecesToTheCallbackAsTheyArrive) {
  ProcessRunner service;
  QTemporaryDir folder;
  const QString received = folder.filePath(QStringLiteral("received"));
  QStringList pieces;
  // The child writes its second piece only once the first has reached the callback.
  const ProcessResult result = runShell(
      service, QStringLiteral("printf 'a'; %1; printf 'b'").arg(shellWaitForFile(received)),
      [&](const QString &piece) {
        pieces.append(piece);
        // Opening for writing creates the empty file the child waits for; the temporary QFile
        // closes it again at the end of the statement.
        QFile(received).open(QIODevice::WriteOnly);
      });
  // The extra parentheses keep the preprocessor from splitting the braced list at its comma.
  EXPECT_EQ(pieces, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(result.output, QStringLiteral("ab"));
}

TEST(ProcessRunner, KeepsCharactersSplitAcrossPieces) {
  ProcessRunner service;
  QTemporaryDir folder;
  const QString received = folder.filePath(QStringLiteral("received"));
  // "ä" is two bytes in UTF-8; the child writes the second only once the piece holding the
  // first has been read.
  const ProcessResult result = runShell(
      service,
      QStringLiteral("printf 'x\\303'; %1; printf '\\244'").arg(shellWaitForFile(received)),
      [&](const QString &) { QFile(received).open(QIODevice::WriteOnly); });
  // Decoding each piece on its own would turn both halves into replacement characters, so the
  // undecoded byte has to be carried into the next piece.
  EXPECT_EQ(result.output, QStringLiteral("xä"));
}

TEST(ProcessRunner, GivesTheChildAnEmptyStandardInput) {
  ProcessRunner service;
  // The child's own standard input, whatever the test runner's is.
  const ProcessResult result =
      runShell(service, QStringLiteral("readlink /proc/self/fd/0; cat; echo done"));
  // With /dev/null as input, cat meets the end of file at once. An inherited terminal would leave
  // it waiting for keys.
  EXPECT_EQ(result.output, QStringLiteral("/dev/null\ndone\n"));
}

TEST(ProcessRunner, FeedsTheStandardInputFromTheStartingThreadAndTellsWhenTheChildHasGone) {
  ProcessRunner service;
  // More than a pipe holds in both directions: the child's echo must be read while it is fed.
  const QByteArray frames(1 << 19, 'f');
  // 1 << 19 is 524288 bytes, eight times the 65536 a Linux pipe holds by default. If nobody read
  // the output during the writing, cat would block on its full output, stop reading, and the
  // writer would block too.
  const ProcessResult result = service.runWithInput(
      shell, {QStringLiteral("-c"), QStringLiteral("cat; echo")},
      [&](ChildInput &input) { EXPECT_TRUE(input.write(frames.constData(), frames.size())); }, {},
      nullptr);
  EXPECT_EQ(result.exitCode, 0);
  // The final newline comes from echo, which runs only after cat has seen the end of its input.
  // The input must therefore be closed once the writer returns.
  EXPECT_EQ(result.output, QString::fromLatin1(frames) + QLatin1Char('\n'));

  bool taken = true;
  service.runWithInput(
      shell, {QStringLiteral("-c"), QStringLiteral("exec 0<&-; echo closed; sleep 30")},
      [&](ChildInput &input) {
        // Bounded: the child closes its input at once, so the writes fail soon.
        for (int i = 0; i < 1000 && taken; ++i) {
          // The child may not have closed its input yet when the first write begins, so the loop
          // repeats until a write reports failure.
          taken = input.write(frames.constData(), frames.size());
        }
        // The child sleeps on for 30 seconds after closing its input. The writer ends it from
        // inside runWithInput, so terminating must work while that call is still in progress.
        service.terminateRunningProcess();
      },
      {}, nullptr);
  // Writing to a pipe without a reader raises SIGPIPE, whose default action would end the test
  // program. The loss has to arrive as a false return instead.
  EXPECT_FALSE(taken);
  EXPECT_FALSE(service.hasRunningProcess());
}

TEST(ProcessRunner, AFailingInputWriterStopsTheChildAndItsErrorIsRaised) {
  ProcessRunner service;
  EXPECT_THROW(service.runWithInput(
                   shell, {QStringLiteral("-c"), QStringLiteral("exec sleep 30")},
                   [](ChildInput &) { throw FileSystemError(QStringLiteral("kein Bild")); }, {},
                   nullptr),
               FileSystemError);
  EXPECT_FALSE(service.hasRunningProcess());
}

TEST(ProcessRunner, TellsAnExitStatusFromTheSignalThatEndedTheChild) {
  ProcessRunner service;
  // 15 is also the number of SIGTERM, so a runner that mixed up exit statuses and signal numbers
  // would fail on one of these two children.
  const ProcessResult exited = runShell(service, QStringLiteral("exit 15"));
  EXPECT_EQ(exited.exitCode, 15);
  EXPECT_EQ(exited.terminationSignal, std::nullopt);
  const ProcessResult killed = runShell(service, QStringLiteral("kill -TERM $$"));
  EXPECT_NE(killed.exitCode, 0);
  EXPECT_EQ(killed.terminationSignal, SIGTERM);
}

TEST(ProcessRunner, KeepsABoundedTailWhileTheCallbackGetsEveryLine) {
  ProcessRunner service;
  constexpr int lineCount = 400000;
  qsizetype lines = 0;
  // seq writes 2688895 characters here: 588888 for the numbers up to 99999 and 300001 lines of
  // seven characters after them.
  const ProcessResult result =
      runShell(service, QStringLiteral("seq 1 %1").arg(lineCount),
               [&](const QString &piece) { lines += piece.count(QLatin1Char('\n')); });
  EXPECT_EQ(lines, lineCount);
  EXPECT_LE(result.output.size(), ProcessRunner::keptOutputCharacters);
  // The lower bound catches a trim that throws away far more than the limit asks for.
  EXPECT_GT(result.output.size(), ProcessRunner::keptOutputCharacters / 2);
  EXPECT_TRUE(result.output.endsWith(QStringLiteral("\n399999\n400000\n")));
  // Cut at a line's start: the first line is a whole number, one less than the second.
  const QStringList first = result.output.section(QLatin1Char('\n'), 0, 1).split('\n');
  // Stops the test here, because the next line indexes both entries. A cut inside 312345 could
  // leave 345 before 312346, and 345 + 1 would not match.
  ASSERT_EQ(first.size(), 2);
  EXPECT_EQ(first[0].toInt() + 1, first[1].toInt());
}

TEST(ProcessRunner, ReturnsNonZeroExitCodesAsResults) {
  ProcessRunner service;
  EXPECT_EQ(runShell(service, QStringLiteral("exit 1")).exitCode, 1);
  EXPECT_EQ(runShell(service, QStringLiteral("exit 7")).exitCode, 7);
  EXPECT_FALSE(service.hasRunningProcess());
}

TEST(ProcessRunner, RunsInTheGivenFolderWithArgumentsPassedLiterally) {
  ProcessRunner service;
  QTemporaryDir folder;
  const QString tricky = QStringLiteral("-x $(echo nope) 'quote' \"ü\" 😀");
  // sh -c assigns the first argument after the script to $0. Printing it through %s shows it
  // unchanged, whereas another round of shell parsing would expand $(echo nope) and strip the
  // quotes.
  const ProcessResult result =
      service.run(shell, {QStringLiteral("-c"), QStringLiteral("pwd; printf '%s' \"$0\""), tricky},
                  folder.path());
  EXPECT_EQ(result.output, folder.path() + QStringLiteral("\n") + tricky);
}

TEST(ProcessRunner, MissingExecutableFailsWithGermanDescriptionAndLeavesNoChild) {
  ProcessRunner service;
  try {
    service.run(QStringLiteral("/nonexistent/ffmpeg"), {});
    FAIL() << "expected a launch error";
  } catch (const ProcessLaunchError &error) {
    // The text names only the last part of the path, not its folder.
    EXPECT_EQ(error.description(),
              QStringLiteral("ffmpeg konnte nicht gestartet werden: Die Datei existiert nicht."));
  }
  EXPECT_FALSE(service.hasRunningProcess());
}

TEST(ProcessRunner, EachStepThatCanFailInTheChildReportsItsOwnReason) {
  QTemporaryDir folder;
  const QString notExecutable = folder.filePath(QStringLiteral("ffprobe"));
  {
    QFile file(notExecutable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\necho never\n");
  }
  const QString noProgram = folder.filePath(QStringLiteral("ffmpeg"));
  {
    // The block closes the file before it is started. Linux refuses to execute a file that is open
    // for writing, which would produce a different reason from the one expected.
    QFile file(noProgram);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // These bytes form neither an ELF header nor a #! line, so with the execute permission set the
    // start fails on the content.
    file.write(QByteArray(64, '\x7f'));
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
  }
  struct Case {
    const char *name;
    QString executable;
    std::optional<QString> currentDirectory;
    QString description;
  };
  // The first two cases fail on the program itself. The last two use a working shell and fail on
  // entering the folder, yet the text still names the program.
  const std::vector<Case> cases{
      {"not executable", notExecutable, std::nullopt,
       QStringLiteral("ffprobe konnte nicht gestartet werden: Keine Berechtigung zum Ausführen.")},
      {"no program", noProgram, std::nullopt,
       QStringLiteral(
           "ffmpeg konnte nicht gestartet werden: Die Datei ist kein ausführbares Programm.")},
      {"missing folder", shell, folder.filePath(QStringLiteral("gone")),
       QStringLiteral("sh konnte nicht gestartet werden: Die Datei existiert nicht.")},
      {"folder is a file", shell, notExecutable,
       QStringLiteral("sh konnte nicht gestartet werden: Ein Teil des Pfads ist kein Ordner.")},
  };
  ProcessRunner service;
  for (const Case &launch : cases) {
    try {
      service.run(launch.executable, {QStringLiteral("-c"), QStringLiteral("echo ran")},
                  launch.currentDirectory);
      // Unlike FAIL, this does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << launch.name << ": expected a launch error";
    } catch (const ProcessLaunchError &error) {
      EXPECT_EQ(error.description(), launch.description) << launch.name;
    }
    EXPECT_FALSE(service.hasRunningProcess()) << launch.name;
  }
  // The runner still starts children after every kind of failure.
  EXPECT_EQ(runShell(service, QStringLiteral("echo after")).output, QStringLiteral("after\n"));
}

namespace {

// The hexadecimal signal set or number after `field` in a /proc/<pid>/status listing.
qulonglong statusField(const QString &status, const QString &field) {
  for (const QString &line : status.split(QLatin1Char('\n'))) {
    // The colon keeps a field from matching a longer name that begins with it.
    if (line.startsWith(field + QLatin1Char(':'))) {
      return line.section(QLatin1Char(':'), 1).trimmed().toULongLong(nullptr, 16);
    }
  }
  ADD_FAILURE() << "no " << field.toStdString() << " in the child's status";
  // Zero would satisfy the callers' checks for cleared bits, so the failure recorded above is what
  // makes a missing field visible.
  return 0;
}

// The kernel's masks hold signal n in bit n - 1: SIGPIPE, 13, is 0x1000 and SIGTERM, 15, is
// 0x4000.
qulonglong signalBit(int signal) {
  return 1ULL << (signal - 1);
}

void catchSignal(int) {}

} // namespace

// Whatever the starting thread blocks, ignores or catches, the child starts with nothing blocked,
// default handling of the signals that stop a program, and in a process group of its own; the
// starting thread gets its own signal mask back.
TEST(ProcessRunner, ChildStartsWithDefaultSignalsInItsOwnProcessGroup) {
  struct sigaction previousPipe {};
  struct sigaction previousTerm {};
  struct sigaction ignore {};
  // An ignored signal stays ignored across exec, as does a blocked one, so the child has to reset
  // both before its program starts.
  ignore.sa_handler = SIG_IGN;
  struct sigaction caught {};
  caught.sa_handler = catchSignal;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previousPipe), 0);
  ASSERT_EQ(::sigaction(SIGTERM, &caught, &previousTerm), 0);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigaddset(&blocked, SIGINT);
  sigset_t previousMask;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask), 0);

  ProcessRunner service;
  // cat runs without a shell in between, so /proc/self/status describes the very process the
  // runner started.
  const ProcessResult result =
      service.run(QStringLiteral("/bin/cat"), {QStringLiteral("/proc/self/status")});
  // Receives the mask that run left behind, in the same call that restores the old one. All three
  // restores come before the first ASSERT below, which could otherwise leave the test with changed
  // signals for later ones.
  sigset_t maskAfter;
  ::pthread_sigmask(SIG_SETMASK, &previousMask, &maskAfter);
  ::sigaction(SIGPIPE, &previousPipe, nullptr);
  ::sigaction(SIGTERM, &previousTerm, nullptr);

  ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
  EXPECT_EQ(statusField(result.output, QStringLiteral("SigBlk")), 0U);
  EXPECT_EQ(statusField(result.output, QStringLiteral("SigIgn")) & signalBit(SIGPIPE), 0U);
  EXPECT_EQ(statusField(result.output, QStringLiteral("SigCgt")) & signalBit(SIGTERM), 0U);
  // The leading newline keeps PPid and TracerPid from matching.
  const QString pid = result.output.section(QStringLiteral("\nPid:"), 1).section('\n', 0, 0);
  const QString group = result.output.section(QStringLiteral("\nNSpgid:"), 1).section('\n', 0, 0);
  EXPECT_EQ(group.trimmed(), pid.trimmed());
  // In a separate group, a signal sent to the child's whole group does not hit the test program.
  EXPECT_NE(group.trimmed().toInt(), int(::getpgrp()));
  EXPECT_EQ(sigismember(&maskAfter, SIGUSR1), 1);
  EXPECT_EQ(sigismember(&maskAfter, SIGINT), 1);
  EXPECT_EQ(sigismember(&maskAfter, SIGTERM), 0);
}

// Children started from many threads at once each run their own program with their own
// arguments and report their own launch failures.
TEST(ProcessRunner, StartsChildrenFromManyThreadsAtOnce) {
  ProcessRunner service;
  constexpr int threadCount = 8;
  constexpr int childrenPerThread = 20;
  // Sized before the threads start, with one slot per thread, so the threads append without a lock
  // and no slot moves.
  std::vector<QStringList> outputs(threadCount);
  std::vector<QStringList> failures(threadCount);
  std::vector<std::thread> starters;
  for (int t = 0; t < threadCount; ++t) {
    starters.emplace_back([&, t] {
      for (int i = 0; i < childrenPerThread; ++i) {
        const QString word = QStringLiteral("%1-%2").arg(t).arg(i);
        // The indices 4, 9, 14 and 19 fail to launch, giving each thread 4 failures among 16
        // echoes.
        if (i % 5 == 4) {
          try {
            service.run(QStringLiteral("/nonexistent/") + word, {});
          } catch (const ProcessLaunchError &error) {
            failures[t].append(error.description());
          }
        } else {
          outputs[t].append(service.run(QStringLiteral("/bin/echo"), {word}).output);
        }
      }
    });
  }
  for (std::thread &starter : starters) {
    starter.join();
  }
  for (int t = 0; t < threadCount; ++t) {
    QStringList expectedOutputs;
    QStringList expectedFailures;
    for (int i = 0; i < childrenPerThread; ++i) {
      const QString word = QStringLiteral("%1-%2").arg(t).arg(i);
      if (i % 5 == 4) {
        expectedFailures.append(
            word + QStringLiteral(" konnte nicht gestartet werden: Die Datei existiert nicht."));
      } else {
        expectedOutputs.append(word + QLatin1Char('\n'));
      }
    }
    EXPECT_EQ(outputs[t], expectedOutputs) << "thread " << t;
    EXPECT_EQ(failures[t], expectedFailures) << "thread " << t;
  }
  EXPECT_FALSE(service.hasRunningProcess());
}

TEST(ProcessRunner, AlreadyCancelledJobStartsNothing) {
  ProcessRunner service;
  QTemporaryDir folder;
  const QString marker = folder.filePath(QStringLiteral("started"));
  auto cancellation = std::make_shared<CancellationToken>();
  cancellation->cancel();
  EXPECT_THROW(runShell(service, QStringLiteral("touch '%1'").arg(marker), {}, cancellation),
               VideoProcessingError);
  // The script would have created this file, so its absence shows that the exception came before
  // any child ran.
  EXPECT_FALSE(QFile::exists(marker));
}

TEST(ProcessRunner, CancellingEndsALongChildAndReturnsItsStatus) {
  ProcessRunner service;
  auto cancellation = std::make_shared<CancellationToken>();
  // The first output triggers the cancelling, so the child is surely running by then. exec lets
  // sleep take over the shell's process, which makes the reported signal its own.
  const ProcessResult result = runShell(
      service, QStringLiteral("echo started; exec sleep 30"),
      [&](const QString &) { cancellation->cancel(); }, cancellation);
  EXPECT_EQ(result.terminationSignal, SIGTERM);
  EXPECT_FALSE(service.hasRunningProcess());
}

TEST(ProcessRunner, TerminationEscalatesForChildrenThatIgnoreTheSignal) {
  ProcessRunner service;
  // "ready" is printed after the trap is set, so the request cannot arrive too early. The loop
  // lasts about 30 seconds (600 times 0.05) and then exits with 97, which bounds the test if no
  // SIGKILL comes.
  const ProcessResult result =
      runShell(service,
               QStringLiteral("trap '' TERM; echo ready; for i in $(seq 600); do sleep 0.05; done; "
                              "echo 'SIGTERM ignored and no SIGKILL came' >&2; exit 97"),
               [&](const QString &) { service.terminateRunningProcess(); });
  EXPECT_EQ(result.terminationSignal, SIGKILL);
  EXPECT_FALSE(service.hasRunningProcess());
}

TEST(ProcessRunner, TerminateStopsEveryChildRunningInParallel) {
  ProcessRunner service;
  std::vector<std::optional<int>> endingSignals(3);
  std::vector<std::thread> runners;
  for (int i = 0; i < 3; ++i) {
    runners.emplace_back([&, i] {
      endingSignals[i] = runShell(service, QStringLiteral("exec sleep 30")).terminationSignal;
    });
  }
  // A child started after the request would miss it and sleep its full 30 seconds, so all three
  // must be counted as running first.
  while (service.runningProcessCount() < 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  service.terminateRunningProcess();
  for (std::thread &runner : runners) {
    runner.join();
  }
  EXPECT_EQ(endingSignals, (std::vector<std::optional<int>>(3, SIGTERM)));
  EXPECT_FALSE(service.hasRunningProcess());
}

TEST(ProcessRunner, TerminateWithoutChildDoesNothing) {
  ProcessRunner service;
  service.terminateRunningProcess();
  EXPECT_FALSE(service.hasRunningProcess());
  // A request made without a child must not linger and stop the next one.
  EXPECT_EQ(runShell(service, QStringLiteral("echo after")).output, QStringLiteral("after\n"));
}
