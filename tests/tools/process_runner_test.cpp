#include "tools/MiravelError.h"
#include "tools/ProcessRunner.h"
#include "tools/VideoProcessingError.h"

#include "support/ShellWait.h"
#include "support/TestMedia.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace {

const QString shell = QStringLiteral("/bin/sh");

ProcessResult runShell(ProcessRunner &service, const QString &script,
                       const ProcessRunner::OutputCallback &onOutput = {},
                       const SharedCancellationToken &cancellation = nullptr) {
  return service.run(shell, {QStringLiteral("-c"), script}, std::nullopt, onOutput, cancellation);
}

} // namespace

TEST(ProcessRunner, MergesStandardOutputAndErrorInArrivalOrder) {
  ProcessRunner service;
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
        QFile(received).open(QIODevice::WriteOnly);
      });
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
  EXPECT_EQ(result.output, QStringLiteral("xä"));
}

TEST(ProcessRunner, GivesTheChildAnEmptyStandardInput) {
  ProcessRunner service;
  // The child's own standard input, whatever the test runner's is.
  const ProcessResult result =
      runShell(service, QStringLiteral("readlink /proc/self/fd/0; cat; echo done"));
  EXPECT_EQ(result.output, QStringLiteral("/dev/null\ndone\n"));
}

TEST(ProcessRunner, FeedsTheStandardInputFromTheStartingThreadAndTellsWhenTheChildHasGone) {
  ProcessRunner service;
  // More than a pipe holds in both directions: the child's echo must be read while it is fed.
  const QByteArray frames(1 << 19, 'f');
  const ProcessResult result = service.runWithInput(
      shell, {QStringLiteral("-c"), QStringLiteral("cat; echo")},
      [&](ChildInput &input) { EXPECT_TRUE(input.write(frames.constData(), frames.size())); }, {},
      nullptr);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, QString::fromLatin1(frames) + QLatin1Char('\n'));

  bool taken = true;
  service.runWithInput(
      shell, {QStringLiteral("-c"), QStringLiteral("exec 0<&-; echo closed; sleep 30")},
      [&](ChildInput &input) {
        // Bounded: the child closes its input at once, so the writes fail soon.
        for (int i = 0; i < 1000 && taken; ++i) {
          taken = input.write(frames.constData(), frames.size());
        }
        service.terminateRunningProcess();
      },
      {}, nullptr);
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
  const ProcessResult result =
      runShell(service, QStringLiteral("seq 1 %1").arg(lineCount),
               [&](const QString &piece) { lines += piece.count(QLatin1Char('\n')); });
  EXPECT_EQ(lines, lineCount);
  EXPECT_LE(result.output.size(), ProcessRunner::keptOutputCharacters);
  EXPECT_GT(result.output.size(), ProcessRunner::keptOutputCharacters / 2);
  EXPECT_TRUE(result.output.endsWith(QStringLiteral("\n399999\n400000\n")));
  // Cut at a line's start: the first line is a whole number, one less than the second.
  const QStringList first = result.output.section(QLatin1Char('\n'), 0, 1).split('\n');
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
    EXPECT_EQ(error.description(),
              QStringLiteral("ffmpeg konnte nicht gestartet werden: Die Datei existiert nicht."));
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
  EXPECT_FALSE(QFile::exists(marker));
}

TEST(ProcessRunner, CancellingEndsALongChildAndReturnsItsStatus) {
  ProcessRunner service;
  auto cancellation = std::make_shared<CancellationToken>();
  const ProcessResult result = runShell(
      service, QStringLiteral("echo started; exec sleep 30"),
      [&](const QString &) { cancellation->cancel(); }, cancellation);
  EXPECT_EQ(result.terminationSignal, SIGTERM);
  EXPECT_FALSE(service.hasRunningProcess());
}

TEST(ProcessRunner, TerminationEscalatesForChildrenThatIgnoreTheSignal) {
  ProcessRunner service;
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
  EXPECT_EQ(runShell(service, QStringLiteral("echo after")).output, QStringLiteral("after\n"));
}
