#include "job/EncoderFallback.h"
#include "tools/VideoProcessingError.h"

#include "pipeline/JoinTestSupport.h"
#include "support/BlockingStandIn.h"
#include "support/RecordingJobContext.h"
#include "support/TestMedia.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

const QString fallbackNote =
    QStringLiteral("Hinweis: Der Hardware-Encoder h264_videotoolbox ist in diesem ffmpeg nicht "
                   "verfügbar. Miravel nutzt libx264.");

const QString listingWithHardwareEncoder = QStringLiteral(
    "Encoders:\n V..... = Video\n ------\n V....D libx264              libx264 H.264 / AVC\n"
    " V....D h264_videotoolbox    VideoToolbox H.264 Encoder (codec h264)\n");

// The wanted name does occur here, but in the description of another encoder, so a plain text
// search over the listing would wrongly find it.
const QString listingWithoutHardwareEncoder = QStringLiteral(
    "Encoders:\n V..... = Video\n ------\n V....D libx264              libx264 H.264 / AVC\n"
    " V....D h264_other           wraps h264_videotoolbox someday (codec h264)\n");

class EncoderFallbackTest : public ::testing::Test {
protected:
  // A fake ffmpeg that prints `listing`, notes each call in calls.txt and exits with `status`.
  QString fakeFFmpeg(const QString &listing, int status) {
    // The listing goes through a file that the script prints with cat, so its text needs no shell
    // quoting.
    QFile listingFile(folder.filePath(QStringLiteral("listing.txt")));
    EXPECT_TRUE(listingFile.open(QIODevice::WriteOnly));
    listingFile.write(listing.toUtf8());
    // Closing flushes the buffered bytes; the script would otherwise print an incomplete listing.
    listingFile.close();
    return TestMedia::writeScript(folder.filePath(QStringLiteral("ffmpeg")),
                                  QStringLiteral("echo \"$@\" >> '%1'\ncat '%2'\nexit %3")
                                      .arg(callsPath(), listingFile.fileName())
                                      .arg(status));
  }
  QString callsPath() const { return folder.filePath(QStringLiteral("calls.txt")); }
  QStringList calls() const {
    QFile file(callsPath());
    // The script creates this file on its first call, so a file that cannot be opened counts as no
    // calls.
    if (!file.open(QIODevice::ReadOnly)) {
      return {};
    }
    // Each call ends with a newline, which would otherwise add an empty last entry and make one
    // call look like two.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  QTemporaryDir folder;
  RecordingJobContext context;
};

// Settings that ask for the hardware encoder, as settings stored on another platform do.
RenderSettings hardwareSettings() {
  RenderSettings settings;
  settings.videoEncoder = VideoEncoder::videoToolbox;
  return settings;
}

} // namespace

TEST(EncoderListing, OnlyTheNameColumnCounts) {
  EXPECT_TRUE(encoderListed(listingWithHardwareEncoder, QStringLiteral("h264_videotoolbox")));
  EXPECT_FALSE(encoderListed(listingWithoutHardwareEncoder, QStringLiteral("h264_videotoolbox")));
  EXPECT_FALSE(encoderListed(QString(), QStringLiteral("h264_videotoolbox")));
}

// The exact list of calls also proves that one listing is enough for the decision.
TEST_F(EncoderFallbackTest, MissingHardwareEncoderSwitchesTheRenderToLibx264) {
  RenderSettings settings = hardwareSettings();
  applyEncoderFallback(context, settings, fakeFFmpeg(listingWithoutHardwareEncoder, 0));
  EXPECT_EQ(settings.videoEncoder, VideoEncoder::x264);
  EXPECT_EQ(context.messages(), QStringList{fallbackNote});
  EXPECT_EQ(calls(), QStringList{QStringLiteral("-hide_banner -encoders")});
}

TEST_F(EncoderFallbackTest, AvailableHardwareEncoderIsKeptSilently) {
  RenderSettings settings = hardwareSettings();
  applyEncoderFallback(context, settings, fakeFFmpeg(listingWithHardwareEncoder, 0));
  EXPECT_EQ(settings.videoEncoder, VideoEncoder::videoToolbox);
  EXPECT_TRUE(context.logs().isEmpty());
}

// The listing lacks the hardware encoder, so a needless check would show up in the calls file even
// though the encoder stays x264.
TEST_F(EncoderFallbackTest, SoftwareEncoderNeedsNoListing) {
  RenderSettings settings;
  applyEncoderFallback(context, settings, fakeFFmpeg(listingWithoutHardwareEncoder, 0));
  EXPECT_EQ(settings.videoEncoder, VideoEncoder::x264);
  EXPECT_TRUE(calls().isEmpty());
  EXPECT_TRUE(context.logs().isEmpty());
}

TEST_F(EncoderFallbackTest, FailingListingIsAnEncoderCheckFailure) {
  RenderSettings settings = hardwareSettings();
  try {
    applyEncoderFallback(context, settings, fakeFFmpeg(QStringLiteral("Error: broken\n"), 1));
    FAIL() << "expected ffmpegFailed";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error, VideoProcessingError::ffmpegFailed(QStringLiteral("Encoderprüfung"),
                                                        QStringLiteral("Error: broken\n")));
  }
  // A listing that failed does not prove the encoder is absent, so the settings must come out of
  // the exception unchanged.
  EXPECT_EQ(settings.videoEncoder, VideoEncoder::videoToolbox);
}

// The outcome depends on the installed ffmpeg: it holds where that build does not list
// h264_videotoolbox, an encoder tied to Apple's platforms.
TEST_F(EncoderFallbackTest, TheRealFFmpegOfThisMachineFallsBack) {
  const QString ffmpeg = TestMedia::toolPath(QStringLiteral("ffmpeg"));
  ASSERT_FALSE(ffmpeg.isEmpty());
  RenderSettings settings = hardwareSettings();
  applyEncoderFallback(context, settings, ffmpeg);
  EXPECT_EQ(settings.videoEncoder, VideoEncoder::x264);
}

TEST_F(EncoderFallbackTest, AListingStoppedByTheCancelIsACancellationNeverAFailure) {
  const BlockingStandIn standIn(folder.path(), QStringLiteral("ffmpeg"),
                                QStringLiteral("-encoders"));
  // applyEncoderFallback occupies the test's own thread until the listing ends, so the cancel has
  // to come from a second one. Waiting for the block first makes sure it hits a running listing
  // and not the time before its start.
  std::thread stop([&] {
    if (standIn.waitUntilBlocked()) {
      context.cancel();
    }
  });
  RenderSettings settings = hardwareSettings();
  try {
    applyEncoderFallback(context, settings, standIn.path());
    // FAIL would return from the test here and destroy a thread that is still joinable, which ends
    // the whole process; ADD_FAILURE goes on to the join.
    ADD_FAILURE() << "the stopped check went on";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error, VideoProcessingError::cancelled());
  }
  // The thread refers to standIn and context by reference, so it must finish before they are
  // destroyed.
  stop.join();
}
