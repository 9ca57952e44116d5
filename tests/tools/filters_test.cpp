/*
 * Checks how ffmpeg's filter list becomes a set of four flags. parseFilterAvailability is tested
 * on made-up text alone; availableFilters, which runs the program, is tested with scripts standing
 * in for ffmpeg, with the installed ffmpeg, and with a listing that blocks until it is cancelled.
 * Failure and cancellation must arrive as different kinds of VideoProcessingError.
 */
#include "tools/FilterAvailability.h"
#include "tools/VideoProcessingError.h"

#include "support/BlockingStandIn.h"
#include "support/TestMedia.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Imitates one row of the list, with flags before the name and the signature after it. The line
// break at the end lets rows be joined with +.
QString filterLine(const char *name) {
  return QStringLiteral(" T.C %1            V->V       Some filter.\n").arg(QLatin1String(name));
}

} // namespace

TEST(FilterAvailability, ReadsTheFourOptionalFiltersFromTheList) {
  struct Case {
    QString output;
    FFmpegFilterAvailability expected;
  };
  // The second case shows the order of the flags: vidstabdetect is the first and drawtext the
  // fourth. The last case makes sure that names in another letter case do not count.
  const std::vector<Case> cases{
      {filterLine("vidstabdetect") + filterLine("vidstabtransform") + filterLine("deshake") +
           filterLine("drawtext"),
       {true, true, true, true}},
      {filterLine("vidstabdetect") + filterLine("drawtext"), {true, false, false, true}},
      {filterLine("scale") + filterLine("pad"), {false, false, false, false}},
      {QStringLiteral("DRAWTEXT Deshake"), {false, false, false, false}},
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.output.toStdString());
    EXPECT_EQ(parseFilterAvailability(testCase.output), testCase.expected);
  }
  // Stabilizing takes both vidstab filters, so the detecting one alone must not be enough.
  EXPECT_FALSE(parseFilterAvailability(filterLine("vidstabdetect")).hasVidstab());
  EXPECT_TRUE(parseFilterAvailability(filterLine("vidstabdetect") + filterLine("vidstabtransform"))
                  .hasVidstab());
}

TEST(FilterAvailability, AsksFFmpegForItsFilterListWithExactlyTwoArguments) {
  QTemporaryDir folder;
  const QString arguments = folder.filePath(QStringLiteral("arguments"));
  // printf repeats its format for each argument, so the file holds one argument per line and an
  // extra one would show as an extra line. arg() replaces only %1 and leaves the %s for the shell.
  // The echo then supplies a row to parse.
  const QString ffmpeg = TestMedia::writeScript(
      folder.filePath(QStringLiteral("ffmpeg")),
      QStringLiteral("printf '%s\\n' \"$@\" > '%1'\necho ' T.C drawtext  V->V  Draw text.'")
          .arg(arguments));
  ProcessRunner service;

  const FFmpegFilterAvailability availability =
      availableFilters(service, ffmpeg, std::make_shared<CancellationToken>());

  // The outer parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(availability, (FFmpegFilterAvailability{false, false, false, true}));
  QFile recorded(arguments);
  ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
  EXPECT_EQ(recorded.readAll(), QByteArray("-hide_banner\n-filters\n"));
}

TEST(FilterAvailability, FailingListingIsAnFFmpegFailureOfTheFilterCheck) {
  QTemporaryDir folder;
  const QString ffmpeg = TestMedia::writeScript(
      folder.filePath(QStringLiteral("ffmpeg")),
      QStringLiteral(
          "echo 'Unrecognized option filters'\necho 'Error splitting the argument list'\n"
          "exit 1"));
  ProcessRunner service;
  try {
    availableFilters(service, ffmpeg, std::make_shared<CancellationToken>());
    FAIL() << "no error";
  } catch (const VideoProcessingError &error) {
    // Both lines of output must reach the error unshortened, with their line breaks, under the
    // step name of the filter check.
    EXPECT_EQ(error, VideoProcessingError::ffmpegFailed(
                         QStringLiteral("Filterprüfung"),
                         QStringLiteral("Unrecognized option filters\nError splitting the "
                                        "argument list\n")));
  }
}

// Depends on the machine: it passes only if the ffmpeg on PATH was built with all four filters.
TEST(FilterAvailability, InstalledFFmpegOffersEveryOptionalFilter) {
  ProcessRunner service;
  const FFmpegFilterAvailability availability =
      availableFilters(service, TestMedia::toolPath(QStringLiteral("ffmpeg")),
                       std::make_shared<CancellationToken>());
  EXPECT_EQ(availability, (FFmpegFilterAvailability{true, true, true, true}));
}

TEST(FilterAvailability, AListingStoppedByTheCancelIsACancellationNeverAFailure) {
  QTemporaryDir folder;
  const BlockingStandIn standIn(folder.path(), QStringLiteral("ffmpeg"),
                                QStringLiteral("-filters"));
  const SharedCancellationToken cancellation = std::make_shared<CancellationToken>();
  std::thread stop([&] {
    if (standIn.waitUntilBlocked()) {
      cancellation->cancel();
    }
  });
  ProcessRunner service;
  try {
    availableFilters(service, standIn.path(), cancellation);
    // Not FAIL(), which would return from the test past the join below; destroying a thread that
    // is still joinable ends the whole program.
    ADD_FAILURE() << "the stopped check went on";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error, VideoProcessingError::cancelled());
  }
  stop.join();
}
