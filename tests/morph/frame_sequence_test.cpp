/*
 * Checks how a list of prepared images becomes a numbered run of frames: how many there are, their
 * names, their order, their content, the progress reports and the ways a run can stop. Small
 * synthetic pictures go through renderFrames, which writes PNG files, or streamFrames, which hands
 * the images to a callback. The results are compared pixel by pixel with renderMorphFrame, called
 * directly for the same pair of images, mesh and t. The tests share one scheduler, while folders
 * and progress records belong to the single test.
 */
#include "morph/MorphAlignment.h"
#include "morph/MorphFrame.h"
#include "morph/MorphFrameSequence.h"
#include "tools/MiravelError.h"
#include "tools/VideoProcessingError.h"

#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace PhotoMorphRenderer;

namespace {

// The gradient in picture() repeats this size as 64 and 48, so the two have to change together.
constexpr VideoDimensions canvas{64, 48};

// Built at the first call and then shared by the tests. Its token stays inside this function, so
// the test that cancels uses a token of its own and leaves the scheduler usable for others.
JobScheduler &scheduler() {
  static JobScheduler shared(std::make_shared<CancellationToken>(), 4);
  return shared;
}

// A canvas-sized picture that differs from image to image, with a few control points moving
// between them.
PreparedMorphImage picture(int variant) {
  QImage image(static_cast<int>(canvas.width), static_cast<int>(canvas.height),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 64, 48);
  // Hues run from 0 to 359, hence the modulo: variant 1 gives 100 and 280, variant 3 gives 300 and
  // 120 (480 - 360).
  gradient.setColorAt(0, QColor::fromHsv(variant * 100 % 360, 255, 255));
  gradient.setColorAt(1, QColor::fromHsv((variant * 100 + 180) % 360, 255, 128));
  painter.fillRect(image.rect(), gradient);
  painter.end();
  // The points shift by one pixel per variant, so that a transition has to warp as well as blend.
  const std::vector<QPointF> landmarks{
      {20.0 + variant, 15}, {44, 14.0 + variant}, {31, 30.0 - variant}, {25.0 + variant, 36}};
  return {image, morphPoints(landmarks, canvas), true};
}

// Gives a null image when the file is missing or unreadable, which then fails the comparison. The
// conversion matters because QImage's equality also looks at the pixel format.
QImage readFrame(const QString &folder, std::int64_t number) {
  return QImageReader(QDir(folder).filePath(morphFrameFileName(number)))
      .read()
      .convertToFormat(QImage::Format_RGB32);
}

// Brings a rendered image to the format that readFrame() delivers, so that equal pixels compare as
// equal.
QImage opaque(const QImage &image) {
  return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(MorphFrameSequence, FramesPerTransitionRoundHalfAwayFromZeroAndAreAtLeastTwo) {
  struct Case {
    std::int64_t fps;
    double seconds;
    std::int64_t frames;
  };
  // Worked out: 30 * 1.25 = 37.5 gives 38 and 25 * 0.1 = 2.5 gives 3, both halves going up. 30 *
  // 0.03 = 0.9 would round to 1 and is raised to the minimum of 2, as is 1 * 0.5.
  for (const Case &c : {Case{30, 1.5, 45}, Case{30, 2.0, 60}, Case{30, 1.25, 38}, Case{25, 0.1, 3},
                        Case{30, 0.03, 2}, Case{1, 0.5, 2}}) {
    EXPECT_EQ(framesPerTransition(c.fps, c.seconds), c.frames)
        << c.fps << " fps, " << c.seconds << " s";
  }
  // Six digits are the minimum width; a longer number keeps its digits instead of being cut.
  EXPECT_EQ(morphFrameFileName(1), QStringLiteral("frame_000001.png"));
  EXPECT_EQ(morphFrameFileName(1234567), QStringLiteral("frame_1234567.png"));
}

TEST(MorphFrameSequence, ThreeImagesGiveTwoStepsEachAndTheLastImage) {
  QTemporaryDir folder;
  const std::vector<PreparedMorphImage> images{picture(0), picture(1), picture(2)};
  std::vector<std::pair<std::int64_t, std::int64_t>> reported;
  // 20 fps x 0.1 s: two frames per transition, at t = 0 and t = 0.5.
  const std::int64_t written = renderFrames(
      scheduler(), images, folder.path(), 20, 0.1,
      [&](std::int64_t frame, std::int64_t total) { reported.emplace_back(frame, total); },
      std::make_shared<CancellationToken>());

  // Two transitions of two frames, plus the last image: 2 * 2 + 1 = 5.
  EXPECT_EQ(written, 5);
  const std::vector<std::pair<std::int64_t, std::int64_t>> expectedProgress{
      {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}};
  // The reports have to arrive in frame order, whichever thread finishes first.
  EXPECT_EQ(reported, expectedProgress);
  // QDir sorts by name, and the zero padding makes that the numeric order.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
            (QStringList{"frame_000001.png", "frame_000002.png", "frame_000003.png",
                         "frame_000004.png", "frame_000005.png"}));

  // Rendered on several threads, each frame is the one a single thread would render.
  const std::vector<MorphTriangle> firstMesh = triangulate(images[0].points);
  // A transition uses the mesh of its starting image, so the second one triangulates images[1] and
  // not images[0].
  const std::vector<MorphTriangle> secondMesh = triangulate(images[1].points);
  EXPECT_EQ(readFrame(folder.path(), 1),
            opaque(renderMorphFrame(images[0], images[1], firstMesh, 0)));
  EXPECT_EQ(readFrame(folder.path(), 2),
            opaque(renderMorphFrame(images[0], images[1], firstMesh, 0.5)));
  EXPECT_EQ(readFrame(folder.path(), 3),
            opaque(renderMorphFrame(images[1], images[2], secondMesh, 0)));
  EXPECT_EQ(readFrame(folder.path(), 4),
            opaque(renderMorphFrame(images[1], images[2], secondMesh, 0.5)));
  // The last frame is the last image itself, without a warp or a blend.
  EXPECT_EQ(readFrame(folder.path(), 5), opaque(images[2].image));
}

TEST(MorphFrameSequence, TwoImagesAtThirtyFpsForOneAndAHalfSeconds) {
  QTemporaryDir folder;
  std::int64_t lastReported = 0;
  bool inOrder = true;
  const std::int64_t written = renderFrames(
      scheduler(), {picture(0), picture(3)}, folder.path(), 30, 1.5,
      [&](std::int64_t frame, std::int64_t total) {
        // Keeps a single flag over the whole run: it turns false at the first report that skips,
        // repeats or goes back, or whose total is not 30 * 1.5 + 1 = 46.
        inOrder = inOrder && frame == lastReported + 1 && total == 46;
        lastReported = frame;
      },
      nullptr);
  EXPECT_EQ(written, 46);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(lastReported, 46);
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 46);
  EXPECT_EQ(readFrame(folder.path(), 46), opaque(picture(3).image));
}

TEST(MorphFrameSequence, StreamedFramesComeInOrderAndEqualTheWrittenOnes) {
  QTemporaryDir folder;
  const std::vector<PreparedMorphImage> images{picture(0), picture(1), picture(2)};
  // Has to run before the streaming, since the callback below reads these files for comparison.
  const std::int64_t written =
      renderFrames(scheduler(), images, folder.path(), 20, 0.1, {}, nullptr);
  std::vector<std::int64_t> numbers;
  const std::int64_t streamed = streamFrames(
      scheduler(), images, 20, 0.1,
      [&](std::int64_t frame, std::int64_t total, const QImage &picture) {
        numbers.push_back(frame);
        EXPECT_EQ(total, 5);
        // Compared inside the callback, while the streamed picture is at hand, with the PNG of the
        // same number.
        EXPECT_EQ(opaque(picture), readFrame(folder.path(), frame)) << frame;
      },
      nullptr);
  EXPECT_EQ(streamed, written);
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
}

TEST(MorphFrameSequence, FewerThanTwoImagesWriteNothing) {
  QTemporaryDir folder;
  // An empty list and a single image have no transition; both return 0 without an exception, and
  // even the single image is not written.
  EXPECT_EQ(renderFrames(scheduler(), {}, folder.path(), 30, 1, {}, nullptr), 0);
  EXPECT_EQ(renderFrames(scheduler(), {picture(0)}, folder.path(), 30, 1, {}, nullptr), 0);
  EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST(MorphFrameSequence, StopsWithTheErrorOfTheFirstFrameOrTheCancellation) {
  QTemporaryDir folder;
  const std::vector<PreparedMorphImage> images{picture(0), picture(1)};
  try {
    // renderFrames does not create its target folder. No frame can be saved here, and the error
    // that comes out has to name frame 1, not whichever frame failed first in time.
    renderFrames(scheduler(), images, QDir(folder.path()).filePath(QStringLiteral("missing")), 30,
                 1, {}, nullptr);
    FAIL() << "frames were written into a missing folder";
  } catch (const FileSystemError &error) {
    EXPECT_TRUE(error.description().contains(QStringLiteral("missing/frame_000001.png")))
        << error.what();
  }

  const auto cancellation = std::make_shared<CancellationToken>();
  // Cancelled before the call, so that the outcome does not depend on timing: no frame may reach
  // the folder.
  cancellation->cancel();
  try {
    renderFrames(scheduler(), images, folder.path(), 30, 1, {}, cancellation);
    FAIL() << "a cancelled render went on";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error.kind(), VideoProcessingError::Kind::cancelled);
  }
  // Covers both halves of the test: the first call must not have created the folder "missing" in
  // here either.
  EXPECT_TRUE(QDir(folder.path()).isEmpty());
}
