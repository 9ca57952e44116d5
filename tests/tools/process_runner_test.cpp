#include "tools/FFmpegService.h"
#include "tools/VideoProcessingError.h"

#include "support/TestMedia.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const QString shell = QStringLiteral("/bin/sh");

ProcessResult runShell(FFmpegService &service, const QString &script,
                       const FFmpegService::OutputCallback &onOutput = {},
                       const SharedCancellationToken &cancellation = nullptr) {
  return service.run(shell, {QStringLiteral("-c"), script}, std::nullopt, onOutput, cancellation);
}

} // namespace

TEST(ProcessRunner, MergesStandardOutputAndErrorInArrivalOrder) {
  FFmpegService service;
  const ProcessResult result = runShell(
      service, QStringLiteral("echo one; sleep 0.05; echo two >&2; sleep 0.05; echo three"));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, QStringLiteral("one\ntwo\nthree\n"));
}

TEST(ProcessRunner, PassesPiecesToTheCallbackAsTheyArrive) {
  FFmpegService service;
  QTemporaryDir folder;
  const QString received = folder.filePath(QStringLiteral("received"));
  QStringList pieces;
  // The child writes its second piece only once the first has reached the callback.
  const ProcessResult result =
      runShell(service,
               QStringLiteral("printf 'a'; while [ ! -e '%1' ]; do sleep 0.01; done; printf 'b'")
                   .arg(received),
               [&](const QString &piece) {
                 pieces.append(piece);
                 QFile(received).open(QIODevice::WriteOnly);
               });
  EXPECT_EQ(pieces, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(result.output, QStringLiteral("ab"));
}

TEST(ProcessRunner, KeepsCharactersSplitAcrossPieces) {
  FFmpegService service;
  QTemporaryDir folder;
  const QString received = folder.filePath(QStringLiteral("received"));
  // "ä" is two bytes in UTF-8; the child writes the second only once the piece holding the
  // first has been read.
  const ProcessResult result = runShell(
      service,
      QStringLiteral("printf 'x\\303'; while [ ! -e '%1' ]; do sleep 0.01; done; printf '\\244'")
          .arg(received),
      [&](const QString &) { QFile(received).open(QIODevice::WriteOnly); });
  EXPECT_EQ(result.output, QStringLiteral("xä"));
}

TEST(ProcessRunner, GivesTheChildAnEmptyStandardInput) {
  FFmpegService service;
  // The child's own standard input, whatever the test runner's is.
  const ProcessResult result =
      runShell(service, QStringLiteral("readlink /proc/self/fd/0; cat; echo done"));
  EXPECT_EQ(result.output, QStringLiteral("/dev/null\ndone\n"));
}

TEST(ProcessRunner, ReadsAGivenStandardInputAndLetsTheWriterKnowWhenTheChildHasGone) {
  FFmpegService service;
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  std::thread writer([&] {
    const char text[] = "frames";
    EXPECT_EQ(::send(ends[1], text, 6, MSG_NOSIGNAL), 6);
    ::close(ends[1]);
  });
  const ProcessResult result = service.runWithInput(
      shell, {QStringLiteral("-c"), QStringLiteral("cat; echo")}, ends[0], {}, nullptr);
  writer.join();
  EXPECT_EQ(result.output, QStringLiteral("frames\n"));

  // The runner keeps no copy of the child's end: once the child is gone, writing fails.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  service.runWithInput(shell, {QStringLiteral("-c"), QStringLiteral("exit 0")}, ends[0], {},
                       nullptr);
  EXPECT_LT(::send(ends[1], "x", 1, MSG_NOSIGNAL), 0);
  ::close(ends[1]);
}

TEST(ProcessRunner, ReturnsNonZeroExitCodesAsResults) {
  FFmpegService service;
  EXPECT_EQ(runShell(service, QStringLiteral("exit 1")).exitCode, 1);
  EXPECT_EQ(runShell(service, QStringLiteral("exit 7")).exitCode, 7);
  EXPECT_FALSE(service.hasRunningProcess());
}

TEST(ProcessRunner, RunsInTheGivenFolderWithArgumentsPassedLiterally) {
  FFmpegService service;
  QTemporaryDir folder;
  const QString tricky = QStringLiteral("-x $(echo nope) 'quote' \"ü\" 😀");
  const ProcessResult result =
      service.run(shell, {QStringLiteral("-c"), QStringLiteral("pwd; printf '%s' \"$0\""), tricky},
                  folder.path());
  EXPECT_EQ(result.output, folder.path() + QStringLiteral("\n") + tricky);
}

TEST(ProcessRunner, MissingExecutableFailsWithGermanDescriptionAndLeavesNoChild) {
  FFmpegService service;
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
  FFmpegService service;
  QTemporaryDir folder;
  const QString marker = folder.filePath(QStringLiteral("started"));
  auto cancellation = std::make_shared<CancellationToken>();
  cancellation->cancel();
  EXPECT_THROW(runShell(service, QStringLiteral("touch '%1'").arg(marker), {}, cancellation),
               VideoProcessingError);
  EXPECT_FALSE(QFile::exists(marker));
}

TEST(ProcessRunner, CancellingEndsALongChildAndReturnsItsStatus) {
  FFmpegService service;
  auto cancellation = std::make_shared<CancellationToken>();
  const ProcessResult result = runShell(
      service, QStringLiteral("echo started; exec sleep 30"),
      [&](const QString &) { cancellation->cancel(); }, cancellation);
  EXPECT_EQ(result.exitCode, 15);
  EXPECT_FALSE(service.hasRunningProcess());
}

TEST(ProcessRunner, TerminationEscalatesForChildrenThatIgnoreTheSignal) {
  FFmpegService service;
  const ProcessResult result =
      runShell(service, QStringLiteral("trap '' TERM; echo ready; while :; do sleep 0.05; done"),
               [&](const QString &) { service.terminateRunningProcess(); });
  EXPECT_EQ(result.exitCode, 9);
  EXPECT_FALSE(service.hasRunningProcess());
}

TEST(ProcessRunner, TerminateStopsEveryChildRunningInParallel) {
  FFmpegService service;
  std::vector<int> exitCodes(3, 0);
  std::vector<std::thread> runners;
  for (int i = 0; i < 3; ++i) {
    runners.emplace_back(
        [&, i] { exitCodes[i] = runShell(service, QStringLiteral("exec sleep 30")).exitCode; });
  }
  while (service.runningProcessCount() < 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  service.terminateRunningProcess();
  for (std::thread &runner : runners) {
    runner.join();
  }
  EXPECT_EQ(exitCodes, (std::vector<int>{15, 15, 15}));
  EXPECT_FALSE(service.hasRunningProcess());
}

TEST(ProcessRunner, TerminateWithoutChildDoesNothing) {
  FFmpegService service;
  service.terminateRunningProcess();
  EXPECT_FALSE(service.hasRunningProcess());
  EXPECT_EQ(runShell(service, QStringLiteral("echo after")).output, QStringLiteral("after\n"));
}
