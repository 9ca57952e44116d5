/*
 * Runs the morph that streams its frames into an encoder process, with three kinds of encoder: a
 * script that swallows its input, the real ffmpeg and a script that fails at once. The tests look
 * at how rendering, job slots and the encoder end together: after a cancel, with no thread to
 * spare, and after an early failure. A watchdog guards the tests that could hang, and it has to be
 * told of progress after each finished step.
 */
#include "morph/MorphAlignment.h"
#include "morph/PhotoMorphRender.h"
#include "support/BoundedWait.h"
#include "support/RecordingJobContext.h"
#include "support/StallWatchdog.h"
#include "support/TestMedia.h"
#include "tools/VideoProcessingError.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace {

constexpr VideoDimensions canvas{32, 24};

// A canvas-sized picture with a few control points that move from variant to variant.
PreparedMorphImage picture(int variant) {
  QImage image(int(canvas.width), int(canvas.height), QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor::fromHsv(variant * 90 % 360, 200, 200));
  // Each point moves by one pixel per variant, so neighbouring pictures differ in shape as well as
  // in colour and there is something to morph.
  const std::vector<QPointF> landmarks{
      {10.0 + variant, 8}, {22, 7.0 + variant}, {16, 15.0 - variant}, {12.0 + variant, 18}};
  return {image, PhotoMorphRenderer::morphPoints(landmarks, canvas), true};
}

// One second at 30 frames per second makes 30 steps per transition, plus one closing frame: two
// pictures give 31 frames and three give 61.
RenderSettings morphSettings() {
  RenderSettings settings;
  settings.videoEncoder = VideoEncoder::x264;
  settings.fps = 30;
  settings.targetClipLength = 1;
  return settings;
}

// Cancels its job from another thread once frame `frame` has been reported, at a moment the
// render does not choose.
class CancellingAtFrame : public RecordingJobContext {
public:
  CancellingAtFrame(int slotCount, int frame) : RecordingJobContext(slotCount), frame_(frame) {}

  void setProgressText(const QString &text) override {
    // The frame number is the second word of the text. Comparing with >= still catches the target
    // if a later frame is reported first. The text is not passed on to the base class, so this
    // context does not record it.
    if (text.startsWith(QStringLiteral("Morph-Frame ")) &&
        text.section(QLatin1Char(' '), 1, 1).toInt() >= frame_) {
      reached_ = true;
    }
  }
  void waitAndCancel() {
    // The render reports every frame up to the last or ends early with `ended`.
    EXPECT_TRUE(waitUntil([&] { return reached_.load() || ended_.load(); }))
        << "the render neither reached the frame nor ended";
    cancel();
  }
  void end() { ended_ = true; }

private:
  int frame_;
  // Both flags are set on the side of the render and read by the cancelling thread, hence atomic.
  std::atomic<bool> reached_{false};
  std::atomic<bool> ended_{false};
};

} // namespace

TEST(StreamedMorph, ACancelAtARandomFrameAlwaysEndsTheRenderAndItsEncoder) {
  QTemporaryDir folder;
  // Reads the frames as an encoder would and writes nothing.
  const QString encoder = TestMedia::writeScript(folder.filePath(QStringLiteral("encoder")),
                                                 QStringLiteral("exec cat > /dev/null"));
  const std::vector<PreparedMorphImage> images{picture(0), picture(1), picture(2)};
  StallWatchdog watchdog("StreamedMorph cancel", std::chrono::seconds(30));
  // The fixed seed repeats the same target frames in every run; just the timing of the threads
  // varies.
  std::mt19937 random(11);
  for (int round = 0; round < 1000; ++round) {
    // Goes through 1 to 4 slots in turn and picks a target from 1 to 61, the full range of frames
    // for three pictures.
    CancellingAtFrame context(1 + round % 4, 1 + int(random() % 61));
    std::thread canceller([&] { context.waitAndCancel(); });
    // Both endings are fine: the cancel may come too late, and then the render returns normally.
    // If it throws, the kind has to be cancelled, not an encoder failure that the cancel merely
    // brought about.
    try {
      encodeStreamedFrames(context, images, canvas, morphSettings(), encoder,
                           folder.filePath(QStringLiteral("film.mp4")));
    } catch (const VideoProcessingError &error) {
      EXPECT_EQ(error.kind(), VideoProcessingError::Kind::cancelled) << error.what();
    }
    // Has to come before the join: if the render stopped short of the target frame, this is what
    // ends the canceller's wait.
    context.end();
    canceller.join();
    EXPECT_FALSE(context.service().hasRunningProcess());
    watchdog.advanced();
  }
}

TEST(StreamedMorph, EncodesOnOneSlotAndInsideABatchThatTakesEverySlot) {
  QTemporaryDir folder;
  const QString ffmpeg = TestMedia::toolPath(QStringLiteral("ffmpeg"));
  const std::vector<PreparedMorphImage> images{picture(0), picture(1)};
  StallWatchdog watchdog("StreamedMorph one slot", std::chrono::seconds(60));
  RecordingJobContext context(1);
  EXPECT_EQ(encodeStreamedFrames(context, images, canvas, morphSettings(), ffmpeg,
                                 folder.filePath(QStringLiteral("alone.mp4"))),
            31);
  watchdog.advanced();
  // Two morphs side by side on the one slot and the calling thread: neither has a thread to
  // spare for its encoder.
  context.scheduler().runBatch(2, 2, [&](std::size_t index, const SharedCancellationToken &) {
    encodeStreamedFrames(context, images, canvas, morphSettings(), ffmpeg,
                         folder.filePath(QStringLiteral("side_%1.mp4").arg(index)));
  });
  for (const QString &name :
       {QStringLiteral("alone.mp4"), QStringLiteral("side_0.mp4"), QStringLiteral("side_1.mp4")}) {
    SCOPED_TRACE(name.toStdString());
    // Counting the frames in the finished files shows that each one passed through the encoder,
    // which a return value alone would not.
    EXPECT_EQ(TestMedia::probe(folder.filePath(name)).videoFrameCount, 31);
  }
}

TEST(StreamedMorph, AnEncoderThatFailsEarlyIsTheErrorRaised) {
  QTemporaryDir folder;
  // The script closes its standard input before it exits, so the render's writes can fail as well.
  // The error raised still has to be the encoder's own, with its output in the second part,
  // because that names the cause.
  const QString encoder =
      TestMedia::writeScript(folder.filePath(QStringLiteral("encoder")),
                             QStringLiteral("exec 0<&-; echo 'Unknown encoder'; exit 1"));
  RecordingJobContext context(2);
  try {
    encodeStreamedFrames(context, {picture(0), picture(1)}, canvas, morphSettings(), encoder,
                         folder.filePath(QStringLiteral("film.mp4")));
    FAIL() << "a failed encoder passed";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error.kind(), VideoProcessingError::Kind::ffmpegFailed);
    EXPECT_EQ(error.first(), QStringLiteral("Foto-Morphing kodieren"));
    EXPECT_TRUE(error.second().contains(QStringLiteral("Unknown encoder"))) << error.what();
  }
  EXPECT_FALSE(context.service().hasRunningProcess());
}
