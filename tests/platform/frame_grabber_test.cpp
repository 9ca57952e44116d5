/*
 * Makes short videos with FFmpeg whose picture content shows which frame was decoded and how it
 * was turned, then checks what FrameGrabber returns for them. numberedVideo puts the frame number
 * into the brightness and frameNumberOf reads it back; the orientation tests use a white marker or
 * the astronaut's face instead. Turned videos are encoded first and get their display matrix
 * written into the finished file, which must happen before a grabber opens it. The last tests
 * cover unusable files and awkward file names.
 */
#include "platform/FaceDetector.h"
#include "platform/FrameGrabber.h"

#include "platform/DisplayMatrixPatch.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int framesPerSecond = 10;
// Must be a multiple of framesPerSecond, because the duration is found by integer division: 30 /
// 10 gives 3 seconds. The brightest frame has luma 16 + 6 * 29 = 190, within the limited range
// that ends at 235; more than 37 frames would leave it.
constexpr int frameCount = 30;

// Every frame shows its own number as its brightness (luma 16 + 6 n, losslessly coded), with a
// keyframe every second and B-frames, so that seeking, reordering and decoding forward all matter.
QString numberedVideo(const QTemporaryDir &folder) {
  const QString path = folder.filePath(QStringLiteral("numbered.mp4"));
  // The keyframe distance is written out as 10 frames, so keyframes fall on whole seconds only
  // while framesPerSecond is 10 too. The keyframe test below relies on that.
  TestMedia::runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("color=c=black:s=64x48:r=%1:d=%2,format=yuv420p,"
                                       "geq=lum='16+6*N':cb=128:cr=128")
                            .arg(framesPerSecond)
                            .arg(frameCount / framesPerSecond),
                        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-qp"),
                        QStringLiteral("0"), QStringLiteral("-g"), QStringLiteral("10"),
                        QStringLiteral("-bf"), QStringLiteral("2"), path});
  return path;
}

// One pixel is enough because the whole frame has one brightness. Frame 10 has luma 76, which
// becomes grey 70, and 70 * 219 / 255 / 6 is 10.02, rounded to 10. Neighbouring frames lie about 7
// grey levels apart, so small conversion errors don't change the number.
int frameNumberOf(const QImage &image) {
  const double grey = qGray(image.pixel(image.width() / 2, image.height() / 2));
  // Limited-range luma 16 + 6 n comes back as full-range grey 6 n * 255 / 219.
  return int(std::lround(grey * 219.0 / 255.0 / 6.0));
}

struct FrameRequest {
  double seconds;
  // Used for both directions, before and after the requested time.
  double toleranceSeconds;
  int expectedFrame;
};

} // namespace

TEST(FrameGrabber, DeliversTheNearestFrameWithinTheToleranceInAnyRequestOrder) {
  QTemporaryDir folder;
  const QString path = numberedVideo(folder);
  // Frame n starts at n / 10 seconds. At 1.07 s frame 11 is 0.03 s away and frame 10 is 0.07 s
  // away, so a tolerance of 0.12 gives 11. The order of the entries matters, since the reused
  // grabber meets each request in the state the previous one left.
  const std::vector<FrameRequest> requests{
      {0.0, 0.12, 0},
      {1.0, 0.12, 10},
      {1.04, 0.12, 10},
      {1.07, 0.12, 11},
      // Without tolerance the frame on screen at the time: frame 10 shows from 1.0 to 1.1 s.
      {1.07, 0.0, 10},
      {2.56, 0.12, 26},
      {2.9, 0.12, 29},
      // Backwards after forwards needs a seek.
      {0.3, 0.12, 3},
      {1.5, 0.12, 15},
      // At or past the end: the last frame, also again afterwards.
      {3.0, 0.12, 29},
      {9.0, 0.12, 29},
      {1.2, 0.12, 12},
  };
  FrameGrabber reused(path);
  for (const FrameRequest &request : requests) {
    SCOPED_TRACE(request.seconds);
    const QImage frame =
        reused.frameAt(request.seconds, request.toleranceSeconds, request.toleranceSeconds);
    // Stops here on a null image, which has no centre pixel for frameNumberOf to read.
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.size(), QSize(64, 48));
    EXPECT_EQ(frameNumberOf(frame), request.expectedFrame);
    // Decoding forward from the last request must give what a fresh seek gives.
    FrameGrabber fresh(path);
    EXPECT_EQ(frameNumberOf(fresh.frameAt(request.seconds, request.toleranceSeconds,
                                          request.toleranceSeconds)),
              request.expectedFrame);
  }
}

TEST(FrameGrabber, ListsTheKeyframesOfTheIndex) {
  QTemporaryDir folder;
  const std::vector<double> keyframes = FrameGrabber(numberedVideo(folder)).keyframeTimes();
  // Thirty frames with a keyframe at every tenth give frames 0, 10 and 20, at 0, 1 and 2 seconds.
  ASSERT_EQ(keyframes.size(), 3u);
  for (std::size_t second = 0; second < keyframes.size(); ++second) {
    EXPECT_NEAR(keyframes[second], double(second), 1e-6);
  }
}

TEST(FrameGrabber, ScalesDownToFitTheMaximumSizeKeepingTheAspectRatio) {
  QTemporaryDir folder;
  const QString path =
      TestMedia::makeVideo(folder.filePath(QStringLiteral("wide.mp4")), 1, 160, 120, 10);
  // The tighter side decides: 80 / 160 is smaller than 80 / 120, so both sides are halved. The
  // next case has room to spare and must not be enlarged.
  EXPECT_EQ(FrameGrabber(path, QSize(80, 80)).frameAt(0.5, 0.1, 0.1).size(), QSize(80, 60));
  EXPECT_EQ(FrameGrabber(path, QSize(960, 960)).frameAt(0.5, 0.1, 0.1).size(), QSize(160, 120));
  ASSERT_TRUE(writeDisplayMatrix(path, 0, 1, -1, 0));
  // With the quarter turn the picture is shown as 120 x 160, which halves to 60 x 80.
  EXPECT_EQ(FrameGrabber(path, QSize(80, 80)).frameAt(0.5, 0.1, 0.1).size(), QSize(60, 80));
}

namespace {

struct OrientationCase {
  const char *name;
  // A stored point (x, y), with y downwards, is shown at (a * x + c * y, b * x + d * y), then
  // shifted back into the picture. For the clockwise case that is (-y, x): the stored top edge
  // becomes the right edge, so the top-left corner lands top right.
  int a, b, c, d;
  QSize expectedSize;
  // Where the marker of the top-left corner ends up: 0 top left, 1 top right, 2 bottom left,
  // 3 bottom right.
  int expectedQuadrant;
};

// Adds up the grey values per quadrant and returns the index of the largest sum, numbered as in
// expectedQuadrant. In a 160 x 120 picture the pixel (100, 20) counts for 0 + 1 = 1, top right.
// Equal sums give the lowest index, so an all-black picture returns 0.
int brightestQuadrant(const QImage &image) {
  std::array<double, 4> sums{};
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const int quadrant = (y >= image.height() / 2 ? 2 : 0) + (x >= image.width() / 2 ? 1 : 0);
      sums[quadrant] += qGray(image.pixel(x, y));
    }
  }
  return int(std::max_element(sums.begin(), sums.end()) - sums.begin());
}

} // namespace

TEST(FrameGrabber, AppliesTheDisplayMatrixTurnsAndMirrors) {
  const std::vector<OrientationCase> cases{
      {"none", 1, 0, 0, 1, {160, 120}, 0},
      {"clockwise", 0, 1, -1, 0, {120, 160}, 1},
      {"half turn", -1, 0, 0, -1, {160, 120}, 3},
      {"counter-clockwise", 0, -1, 1, 0, {120, 160}, 2},
      {"mirrored", -1, 0, 0, 1, {160, 120}, 1},
      {"upside-down mirror", 1, 0, 0, -1, {160, 120}, 2},
      {"transposed", 0, 1, 1, 0, {120, 160}, 0},
      {"anti-transposed", 0, -1, -1, 0, {120, 160}, 3},
  };
  QTemporaryDir folder;
  for (const OrientationCase &orientation : cases) {
    SCOPED_TRACE(orientation.name);
    const QString path = folder.filePath(QString::fromUtf8(orientation.name) + ".mp4");
    // The marker covers x from 10 to 50 and y from 10 to 40, well inside the top-left quadrant of
    // 80 x 60, so blurring from the lossy coding can't carry it into another one.
    TestMedia::runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("color=c=black:s=160x120:r=10:d=1,"
                                         "drawbox=x=10:y=10:w=40:h=30:color=white:t=fill"),
                          QStringLiteral("-c:v"), QStringLiteral("libx264"),
                          QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
    ASSERT_TRUE(
        writeDisplayMatrix(path, orientation.a, orientation.b, orientation.c, orientation.d));
    const QImage frame = FrameGrabber(path).frameAt(0.5, 0.1, 0.1);
    EXPECT_EQ(frame.size(), orientation.expectedSize);
    EXPECT_EQ(brightestQuadrant(frame), orientation.expectedQuadrant);
  }
}

TEST(FrameGrabber, ASidewaysStoredVideoWithATurnInItsMatrixShowsAnUprightFace) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("sideways.mp4"));
  // Stored turned a quarter counter-clockwise, shown turned back clockwise, as phones write it.
  TestMedia::runFFmpeg({QStringLiteral("-loop"), QStringLiteral("1"), QStringLiteral("-i"),
                        TestMedia::astronautPhotoPath(), QStringLiteral("-t"), QStringLiteral("1"),
                        QStringLiteral("-r"), QStringLiteral("10"), QStringLiteral("-vf"),
                        QStringLiteral("transpose=cclock"), QStringLiteral("-c:v"),
                        QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                        QStringLiteral("yuv420p"), path});
  ASSERT_TRUE(writeDisplayMatrix(path, 0, 1, -1, 0));
  const QImage frame = FrameGrabber(path).frameAt(0.5, 0.15, 0.15);
  const std::vector<FaceObservation> faces = FaceDetector::detectFaceLandmarks(frame);
  ASSERT_EQ(faces.size(), 1u);
  // The limit is about 17 degrees; a picture left on its side would be off by about 1.57, a
  // quarter turn.
  EXPECT_LT(std::abs(faces.front().roll.value()), 0.3);
  // The face of the fixture sits in the upper half of the picture (y counts from the bottom).
  EXPECT_GT(faces.front().boundingBox.center().y(), 0.5);
}

TEST(FrameGrabber, FailsWithAGermanMessageNamingTheFile) {
  QTemporaryDir folder;
  const QString notAVideo = folder.filePath(QStringLiteral("Notiz 1.mp4"));
  QFile text(notAVideo);
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("kein Video\n");
  text.close();
  const QString soundOnly = folder.filePath(QStringLiteral("nur Ton.m4a"));
  TestMedia::runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=duration=0.5"), QStringLiteral("-c:a"),
                        QStringLiteral("aac"), soundOnly});

  const std::vector<std::pair<QString, QString>> cases{
      {folder.filePath(QStringLiteral("fehlt.mp4")), QStringLiteral("fehlt.mp4")},
      {notAVideo, QStringLiteral("Notiz 1.mp4")},
      {soundOnly, QStringLiteral("nur Ton.m4a")},
  };
  for (const auto &[path, name] : cases) {
    SCOPED_TRACE(path.toStdString());
    try {
      // Opening and grabbing share one try block, so the test accepts the error from either of
      // them.
      FrameGrabber grabber(path);
      grabber.frameAt(0, 0.1, 0.1);
      ADD_FAILURE() << "no error";
    } catch (const FrameGrabError &error) {
      EXPECT_TRUE(error.description().contains(name)) << error.description().toStdString();
      EXPECT_TRUE(error.description().contains(QStringLiteral("Video")));
    }
  }
}

TEST(FrameGrabber, OpensNamesThatLookLikeProtocolsOrCarryUmlautsAsFiles) {
  QTemporaryDir folder;
  // The working folder belongs to the whole process, so it is put back at the end for the tests
  // that follow, and before the temporary folder is deleted.
  const QString previousFolder = QDir::currentPath();
  QDir::setCurrent(folder.path());
  // Relative, so that only the grabber's own handling keeps FFmpeg from reading it as a protocol.
  for (const QString &name : {QStringLiteral("concat:a|b.mp4"), QStringLiteral("Übung 2 ü.mp4")}) {
    SCOPED_TRACE(name.toStdString());
    // Created under its absolute path, which starts with the folder and not with "concat:". The
    // bare name goes to the grabber alone.
    TestMedia::makeVideo(folder.filePath(name), 0.5, 64, 48, 10);
    EXPECT_EQ(FrameGrabber(name).frameAt(0.2, 0.1, 0.1).size(), QSize(64, 48));
  }
  QDir::setCurrent(previousFolder);
}
