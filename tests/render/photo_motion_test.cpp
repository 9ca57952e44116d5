#include "face/ChildFace.h"
#include "face/FaceTrackAnalyzer.h"
#include "platform/FaceDetector.h"
#include "platform/FrameGrabber.h"
#include "render/JobEntry.h"

#include "support/PhotoSamples.h"
#include "support/RecordingJobContext.h"
#include "support/TestApplication.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iostream>
#include <numbers>

namespace {

constexpr int fps = 10;
constexpr double clipSeconds = 2;
constexpr int clipFrames = int(fps * clipSeconds);

class PhotoMotionTest : public ::testing::Test {
protected:
  void SetUp() override {
    ensureCoreApplication();
    input = root.filePath(QStringLiteral("Medien"));
    QDir().mkpath(input);
    settings.inputFolder = input;
    settings.outputFile = root.filePath(QStringLiteral("Film.mp4"));
    settings.videoEncoder = VideoEncoder::x264;
    settings.crf = 18;
    settings.outputFormat = OutputFormat::keepOriginal;
    settings.sortMode = SortMode::captureDateAscending;
    settings.fps = fps;
    settings.segmentLength = clipSeconds;
    settings.targetClipLength = clipSeconds;
    settings.transitionLength = 0;
    settings.keepRenderCacheForReview = true;
    settings.includePhotos = true;
  }

  QString inInput(const QString &name) const { return input + QLatin1Char('/') + name; }

  QTemporaryDir root;
  QString input;
  RenderSettings settings;
};

// A white square in the middle of a black frame, as it shows in one frame of a clip: its width
// and the middle of its columns in pixels, to fractions of a pixel (the sum of the brightness of
// rows across it, whose edges are partly covered).
struct SquareInFrame {
  double width = 0;
  double centreX = 0;
};

SquareInFrame squareIn(const QImage &frame) {
  const int middle = frame.height() / 2;
  double covered = 0;
  double weightedX = 0;
  const int rows = 21;
  for (int y = middle - rows / 2; y <= middle + rows / 2; ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      const double brightness = qGray(frame.pixel(x, y)) / 255.0;
      covered += brightness;
      weightedX += brightness * (x + 0.5);
    }
  }
  return {covered / rows, weightedX / std::max(covered, 1e-9)};
}

std::vector<QImage> everyFrame(const QString &clipFile) {
  FrameGrabber grabber(clipFile);
  std::vector<QImage> frames;
  for (int frame = 0; frame < clipFrames; ++frame) {
    frames.push_back(grabber.frameAt(double(frame) / fps, 0.02, 0.02));
  }
  return frames;
}

// The one face of a frame, as the face lock's track measures it.
std::optional<FacePose> faceIn(const QImage &frame) {
  const std::vector<FaceObservation> found =
      FaceDetector::detectFaceLandmarks(frame, FaceDetector::EyeRegions::always);
  if (found.empty()) {
    return std::nullopt;
  }
  const std::optional<FaceSighting> sighting =
      FaceTrackAnalyzer::sightingOf(ChildFace::choose(found), frame.size());
  return sighting ? std::optional(sighting->pose) : std::nullopt;
}

// How sharp the face of a frame is: the variance of the Laplacian of its luma over a box around
// the face the detector finds.
double faceSharpness(const QImage &frame, const FacePose &face) {
  const double height = face.faceHeightPixels;
  const QRect box = QRectF(face.eyeMidpoint.x() - 0.4 * height, face.eyeMidpoint.y() - 0.4 * height,
                           0.8 * height, height)
                        .toRect()
                        .intersected(frame.rect().adjusted(1, 1, -1, -1));
  const auto luma = [&](int x, int y) { return double(qGray(frame.pixel(x, y))); };
  double sum = 0;
  double squares = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      const double laplacian =
          luma(x - 1, y) + luma(x + 1, y) + luma(x, y - 1) + luma(x, y + 1) - 4 * luma(x, y);
      sum += laplacian;
      squares += laplacian * laplacian;
    }
  }
  const double count = double(box.width()) * box.height();
  return squares / count - (sum / count) * (sum / count);
}

// The mean colour of `frame` over `area`, given as shares of the frame.
std::array<double, 3> meanColour(const QImage &frame, const QRectF &area) {
  const QRect box(QPoint(int(area.left() * frame.width()), int(area.top() * frame.height())),
                  QPoint(int(area.right() * frame.width()), int(area.bottom() * frame.height())));
  std::array<double, 3> sums{};
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      const QRgb pixel = frame.pixel(x, y);
      sums[0] += qRed(pixel);
      sums[1] += qGreen(pixel);
      sums[2] += qBlue(pixel);
    }
  }
  const double count = double(box.width()) * box.height();
  return {sums[0] / count, sums[1] / count, sums[2] / count};
}

// A gray video of 640x360 with the astronaut's face about a quarter of its height, still.
void writeFaceVideo(const QString &path) {
  TestMedia::runFFmpeg(
      {"-f",
       "lavfi",
       "-i",
       QStringLiteral("color=c=gray:s=640x360:r=%1:d=%2").arg(fps).arg(clipSeconds),
       "-loop",
       "1",
       "-framerate",
       QString::number(fps),
       "-i",
       TestMedia::astronautPhotoPath(),
       "-filter_complex",
       "[1:v]scale=520:520[face];[0:v][face]overlay=90:25:shortest=1",
       "-t",
       QString::number(clipSeconds),
       "-c:v",
       "libx264",
       "-crf",
       "18",
       "-pix_fmt",
       "yuv420p",
       path});
}

} // namespace

// The zoom drifts by fractions of a pixel: the square grows on every frame (never back, never by a
// whole-pixel jump) by the planned 8 %, eased, and its middle stays where it is. Without the zoom
// the photo's clip is the still one it was.
TEST_F(PhotoMotionTest, AZoomingStillGrowsSmoothlyTowardsItsCentreByThePlannedAmount) {
  TestMedia::makeVideo(inInput(QStringLiteral("VID_20240301_100000.mp4")), clipSeconds, 640, 360,
                       fps);
  QImage photo(1280, 720, QImage::Format_RGB32);
  photo.fill(Qt::black);
  {
    QPainter painter(&photo);
    painter.fillRect(QRect(520, 240, 240, 240), Qt::white);
  }
  PhotoSamples::jpegWithExif(photo, inInput(QStringLiteral("DSC0001.jpg")),
                             {QStringLiteral("2024:03:02 10:00:00"), std::nullopt, 1});

  struct Case {
    bool zoom;
    double growth;
  };
  for (const Case &testCase : {Case{false, 0}, Case{true, 0.08}}) {
    SCOPED_TRACE(testCase.zoom ? "zoom" : "still");
    settings.photoZoom = testCase.zoom;
    settings.outputFile =
        root.filePath(testCase.zoom ? QStringLiteral("Zoom.mp4") : QStringLiteral("Still.mp4"));
    RecordingJobContext context;
    const RenderOutcome outcome = runJob(context, {JobKind::freshRender, settings, std::nullopt});
    ASSERT_EQ(outcome.project.clips.size(), 2u) << context.messages().join('\n').toStdString();
    const QString clipFile = outcome.project.clips[1].normalizedClipPath;
    const TestMedia::MediaInfo info = TestMedia::probe(clipFile);
    EXPECT_EQ(info.videoFrameCount, clipFrames);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 360);

    const std::vector<QImage> frames = everyFrame(clipFile);
    std::vector<SquareInFrame> squares;
    for (const QImage &frame : frames) {
      squares.push_back(squareIn(frame));
    }
    // Fitted at half size: the square is 120 pixels wide on the first frame either way.
    EXPECT_NEAR(squares.front().width, 120, 1.5);
    EXPECT_NEAR(squares.back().width / squares.front().width, 1 + testCase.growth, 0.01);
    // The eased zoom is fastest half-way, at one and a half times its mean pace.
    const double largestStep = 120 * testCase.growth * 1.5 / (clipFrames - 1) + 0.3;
    for (std::size_t frame = 1; frame < squares.size(); ++frame) {
      SCOPED_TRACE(frame);
      const double step = squares[frame].width - squares[frame - 1].width;
      EXPECT_GT(step, -0.2) << "the square never shrinks";
      EXPECT_LT(step, largestStep) << "no jump";
      EXPECT_NEAR(squares[frame].centreX, 320, 0.3) << "the middle holds still";
    }
    if (testCase.zoom) {
      const std::size_t half = squares.size() / 2;
      EXPECT_GT(squares[half].width, squares.front().width + 2) << "grown half-way by the middle";
      EXPECT_LT(squares[half].width, squares.back().width - 2);
    }
  }
}

// With the face followed, a photo's face takes the place, height and level eye line a video's
// face gets from the face lock, even where the photo shows it tilted and small.
TEST_F(PhotoMotionTest, WithTheFaceFollowedAPhotosFaceSitsWhereAVideosFaceIsLocked) {
  writeFaceVideo(inInput(QStringLiteral("VID_20240301_100000.mp4")));
  QImage photo(1600, 1200, QImage::Format_RGB32);
  photo.fill(Qt::gray);
  {
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(1000, 560);
    painter.rotate(10);
    painter.drawImage(QRect(-450, -450, 900, 900), QImage(TestMedia::astronautPhotoPath()));
  }
  PhotoSamples::jpegWithExif(PhotoSamples::storedSideways(photo), inInput("DSC0001.jpg"),
                             {QStringLiteral("2024:03:02 10:00:00"), std::nullopt, 6});
  settings.faceNormalizationEnabled = true;
  settings.faceTracking = true;
  settings.targetFaceHeightRatio = 0.28;

  RecordingJobContext context;
  const RenderOutcome outcome = runJob(context, {JobKind::freshRender, settings, std::nullopt});
  ASSERT_EQ(outcome.project.clips.size(), 2u) << context.messages().join('\n').toStdString();
  EXPECT_TRUE(context.messages().contains(QStringLiteral("Gesicht mitgeführt in Foto-Clip 2")))
      << context.messages().join('\n').toStdString();
  EXPECT_EQ(TestMedia::probe(outcome.project.clips[1].normalizedClipPath).videoFrameCount,
            clipFrames);
  const double height = 360;
  const auto middleFace = [](const QString &clipFile) {
    return faceIn(FrameGrabber(clipFile).frameAt(clipSeconds / 2, 0.15, 0.15));
  };
  const std::optional<FacePose> videoFace = middleFace(outcome.project.clips[0].normalizedClipPath);
  const std::optional<FacePose> photoFace = middleFace(outcome.project.clips[1].normalizedClipPath);
  ASSERT_TRUE(videoFace && photoFace);
  EXPECT_LE(QLineF(videoFace->eyeMidpoint, photoFace->eyeMidpoint).length() / height, 0.02)
      << "video eyes at " << videoFace->eyeMidpoint.x() << "," << videoFace->eyeMidpoint.y()
      << ", photo eyes at " << photoFace->eyeMidpoint.x() << "," << photoFace->eyeMidpoint.y();
  EXPECT_LE(std::abs(videoFace->faceHeightPixels - photoFace->faceHeightPixels) / height, 0.02)
      << photoFace->faceHeightPixels << " px against " << videoFace->faceHeightPixels;
  EXPECT_LE(std::abs(photoFace->rollRadians) * 180 / std::numbers::pi, 1.5) << "eye line level";
}

// With a face, the zoom heads for it: the face grows by the planned amount between the first
// frame and the last and stays where the framing put it, with the face followed or not.
TEST_F(PhotoMotionTest, AZoomingStillHeadsForTheFace) {
  writeFaceVideo(inInput(QStringLiteral("VID_20240301_100000.mp4")));
  QImage photo(1600, 1200, QImage::Format_RGB32);
  photo.fill(Qt::gray);
  {
    QPainter painter(&photo);
    painter.drawImage(QRect(200, 250, 800, 800), QImage(TestMedia::astronautPhotoPath()));
  }
  PhotoSamples::jpegWithExif(photo, inInput("DSC0001.jpg"),
                             {QStringLiteral("2024:03:02 10:00:00"), std::nullopt, 1});
  settings.faceNormalizationEnabled = true;
  settings.photoZoom = true;
  for (const bool followed : {false, true}) {
    SCOPED_TRACE(followed ? "followed" : "static crop");
    settings.faceTracking = followed;
    settings.outputFile =
        root.filePath(followed ? QStringLiteral("Gefolgt.mp4") : QStringLiteral("Fest.mp4"));
    RecordingJobContext context;
    const RenderOutcome outcome = runJob(context, {JobKind::freshRender, settings, std::nullopt});
    ASSERT_EQ(outcome.project.clips.size(), 2u) << context.messages().join('\n').toStdString();
    const QString clipFile = outcome.project.clips[1].normalizedClipPath;
    EXPECT_EQ(TestMedia::probe(clipFile).videoFrameCount, clipFrames);
    const std::vector<QImage> frames = everyFrame(clipFile);
    const std::optional<FacePose> first = faceIn(frames.front());
    const std::optional<FacePose> last = faceIn(frames.back());
    ASSERT_TRUE(first && last);
    EXPECT_NEAR(last->faceHeightPixels / first->faceHeightPixels, 1.08, 0.025);
    EXPECT_LE(QLineF(first->eyeMidpoint, last->eyeMidpoint).length() / 360, 0.015)
        << "the face stays in place";
  }
}

// A still drawn frame by frame is warped by the face lock's bicubic warp, the kernel of the
// static crop's scaler: a photo's face enlarged by the lock is as sharp as the static crop's
// enlarged alike, and the photo's colours reach the clip as the static crop's conversion gives
// them, in the clip's frames and size.
TEST_F(PhotoMotionTest, AFollowedPhotosFaceIsAsSharpAndColouredAsInTheStaticCrop) {
  writeFaceVideo(inInput(QStringLiteral("VID_20240301_100000.mp4")));
  // The face beside a flat, strongly coloured wall, where a colour matrix shows most.
  const QColor wall(0xd0, 0x40, 0x20);
  QImage photo(1600, 1200, QImage::Format_RGB32);
  photo.fill(wall);
  {
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(350, 150, 900, 900), QImage(TestMedia::astronautPhotoPath()));
    painter.fillRect(QRect(0, 0, 575, 1200), wall);
  }
  PhotoSamples::jpegWithExif(photo, inInput("DSC0001.jpg"),
                             {QStringLiteral("2024:03:02 10:00:00"), std::nullopt, 1});
  settings.faceNormalizationEnabled = true;
  // Larger than the photo's face: both framings enlarge it.
  settings.targetFaceHeightRatio = 0.4;

  struct Made {
    QImage frame;
    FacePose face;
  };
  const auto photoClip = [&](bool followed) -> std::optional<Made> {
    settings.faceTracking = followed;
    settings.outputFile =
        root.filePath(followed ? QStringLiteral("Gefolgt.mp4") : QStringLiteral("Fest.mp4"));
    RecordingJobContext context;
    const RenderOutcome outcome = runJob(context, {JobKind::freshRender, settings, std::nullopt});
    EXPECT_EQ(outcome.project.clips.size(), 2u) << context.messages().join('\n').toStdString();
    if (outcome.project.clips.size() != 2u) {
      return std::nullopt;
    }
    const QString clipFile = outcome.project.clips[1].normalizedClipPath;
    const TestMedia::MediaInfo info = TestMedia::probe(clipFile);
    EXPECT_EQ(info.videoFrameCount, clipFrames);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 360);
    const QImage frame = FrameGrabber(clipFile).frameAt(clipSeconds / 2, 0.15, 0.15);
    const std::optional<FacePose> face = faceIn(frame);
    EXPECT_TRUE(face) << (followed ? "followed" : "static crop");
    return face ? std::optional(Made{frame, *face}) : std::nullopt;
  };
  const std::optional<Made> locked = photoClip(true);
  const std::optional<Made> fixed = photoClip(false);
  ASSERT_TRUE(locked && fixed);
  // Both enlarge the face by about the same factor; one resampling step each, of one kernel.
  EXPECT_NEAR(locked->face.faceHeightPixels / fixed->face.faceHeightPixels, 1, 0.1);
  const double ratio =
      faceSharpness(locked->frame, locked->face) / faceSharpness(fixed->frame, fixed->face);
  std::cout << "sharpness of the followed photo against the static crop: " << ratio << "\n";
  EXPECT_GE(ratio, 0.9);

  // A patch of the wall beside the face, inside the still in both clips.
  const QRectF patch(0.03, 0.4, 0.07, 0.15);
  const std::array<double, 3> lockedColour = meanColour(locked->frame, patch);
  const std::array<double, 3> fixedColour = meanColour(fixed->frame, patch);
  const std::array<double, 3> photoColour{double(wall.red()), double(wall.green()),
                                          double(wall.blue())};
  for (std::size_t channel = 0; channel < 3; ++channel) {
    SCOPED_TRACE(channel);
    EXPECT_NEAR(lockedColour[channel], fixedColour[channel], 2.5);
    EXPECT_NEAR(lockedColour[channel], photoColour[channel], 4);
  }
}
