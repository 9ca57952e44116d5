/*
 * Renders short synthetic videos through the whole normalisation and measures the finished clips,
 * comparing a crop that follows the face with a static one. FFmpeg places a photo on a plain
 * background, renderClips turns such sources into clips, and the face detector then runs on the
 * clips' own frames. Its poses are condensed into figures for eye position, face height and roll,
 * while other helpers compare sharpness and colour on the middle frame. Clip names depend only on
 * the position in the source list, so two renders of the same sources need separate folders. The
 * log messages collected by the job context show which path a clip really took.
 */
#include "face/CameraPath.h"
#include "face/ChildFace.h"
#include "face/FaceTrackAnalyzer.h"
#include "pipeline/ClipNormalization.h"
#include "platform/FaceDetector.h"
#include "platform/FrameGrabber.h"

#include "support/RecordingJobContext.h"
#include "support/TestClipTools.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <numbers>

namespace {

// Sources as a phone would film them, made small in time: 1280x720 at 15 fps, 4 s.
constexpr int sourceWidth = 1280;
constexpr int sourceHeight = 720;
// Sources and clips share this rate, so a 4 s clip has exactly 60 frames, and frame n of a clip is
// expected at n / 15 s.
constexpr int fps = 15;
// The tone's duration and the t/4 terms of the moving filter graph repeat this value as literals
// and have to change along with it.
constexpr double seconds = 4;
// The figures are shares of the output's height, so a smaller output than 1920x1080 measures the
// same and keeps the test quick.
constexpr VideoDimensions output{960, 540};
// On the 540 pixel high output this asks for a face 151.2 pixels high.
constexpr double targetRatio = 0.28;

// The astronaut photo on a grey frame with a tone, placed by the filter graph `placed` over the
// frame [0:v] and the photo [1:v].
QString makeSource(const QTemporaryDir &folder, const QString &name, const QString &placed) {
  const QString path = folder.filePath(name);
  // The inputs are numbered in this order: 0 the grey frame, 1 the looped photo, 2 the tone.
  // Mapping 2:a switches off FFmpeg's automatic choice of streams, but the unlabelled output of
  // the filter graph still goes into the file. A graph passed as `placed` must therefore leave its
  // last output without a label. The looped photo has no end of its own, so -t limits the length.
  TestMedia::runFFmpeg({QStringLiteral("-f"),
                        QStringLiteral("lavfi"),
                        QStringLiteral("-i"),
                        QStringLiteral("color=c=0x607080:s=%1x%2:r=%3:d=%4")
                            .arg(sourceWidth)
                            .arg(sourceHeight)
                            .arg(fps)
                            .arg(seconds),
                        QStringLiteral("-loop"),
                        QStringLiteral("1"),
                        QStringLiteral("-framerate"),
                        QString::number(fps),
                        QStringLiteral("-i"),
                        TestMedia::astronautPhotoPath(),
                        QStringLiteral("-f"),
                        QStringLiteral("lavfi"),
                        QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:sample_rate=44100:duration=4"),
                        QStringLiteral("-filter_complex"),
                        placed,
                        QStringLiteral("-map"),
                        QStringLiteral("2:a"),
                        QStringLiteral("-t"),
                        QString::number(seconds),
                        QStringLiteral("-c:v"),
                        QStringLiteral("libx264"),
                        QStringLiteral("-preset"),
                        QStringLiteral("veryfast"),
                        QStringLiteral("-crf"),
                        QStringLiteral("18"),
                        QStringLiteral("-c:a"),
                        QStringLiteral("aac"),
                        path});
  return path;
}

// Moving: across 60 % of the width (its face from 20 % to 80 %), growing by 30 % and rolling by
// 15 degrees within the 4 s. Still: where it is.
QString makeSource(const QTemporaryDir &folder, const QString &name, bool moving) {
  // In the moving graph the face sits 0.042 of the width left of the overlay's centre and 0.17 of
  // its height above it. The offsets cancel that, so the face itself is at x = 256 + 192 * t: 256
  // of 1280 at the start and 1024 after 4 s, at a steady height of 300. The width grows from 900
  // to 1170 and is kept even. The rotated canvas is as wide as the photo's diagonal, so no corner
  // is cut off, and its unused parts stay transparent.
  return makeSource(
      folder, name,
      moving ? QStringLiteral("[1:v]format=rgba,scale=w='trunc((900+270*t/4)/2)*2':h=-2:"
                              "eval=frame,rotate=a='15*PI/180*t/4':c=none:ow='hypot(iw,ih)':oh=ow"
                              "[face];[0:v][face]overlay=x='256+192*t-w/2+0.042*w':"
                              "y='300-h/2+0.17*h':shortest=1,format=yuv420p")
             : QStringLiteral("[1:v]scale=900:900[face];[0:v][face]overlay=x=150:y=-40:"
                              "shortest=1,format=yuv420p"));
}

// The two lists run in parallel: entry n of both describes source n.
struct Render {
  std::vector<VideoFile> videos;
  MiravelProject project;
};

Render renderOf(const QStringList &sources, const QString &clipFolder, double clipSeconds) {
  Render render;
  for (qsizetype index = 0; index < sources.size(); ++index) {
    // The size is read from the file because the tests also use sources of 640x480 and 320x180.
    // The duration is the shared constant, so a source passed in here has to be 4 s long.
    const TestMedia::MediaInfo info = TestMedia::probe(sources[index]);
    VideoFile video;
    video.path = sources[index];
    video.duration = seconds;
    video.width = info.width;
    video.height = info.height;
    MiravelProjectClip clip;
    // Clips count from 1 here but their files count from 0, so the log speaks of "Clip 1" while
    // its file is clip_0.mp4.
    clip.index = index + 1;
    clip.sourcePath = video.path;
    clip.displayName = QFileInfo(video.path).fileName();
    clip.duration = seconds;
    clip.segmentStart = 0;
    clip.segmentLength = clipSeconds;
    clip.normalizedClipPath = QDir(clipFolder).filePath(QStringLiteral("clip_%1.mp4").arg(index));
    render.videos.push_back(video);
    render.project.clips.push_back(clip);
  }
  return render;
}

// The face on every frame of a clip as the detector sees it (none where it finds none).
std::vector<std::optional<FacePose>> facesOnEveryFrame(const QString &clip,
                                                       double clipSeconds = seconds) {
  // A frame without a face keeps its place as an empty entry. The list therefore has one entry per
  // frame, which the share of frames found and the check across the cut rely on.
  FrameGrabber grabber(clip);
  std::vector<std::optional<FacePose>> faces;
  for (int frame = 0; frame < int(clipSeconds * fps); ++frame) {
    const QImage picture = grabber.frameAt(double(frame) / fps, 0.02, 0.02);
    const std::vector<FaceObservation> found =
        FaceDetector::detectFaceLandmarks(picture, FaceDetector::EyeRegions::always);
    // A face is chosen only when the detector found one. The explicit std::optional gives both
    // branches a common type.
    faces.push_back(
        found.empty()
            ? std::nullopt
            : std::optional(
                  FaceTrackAnalyzer::sightingOf(ChildFace::choose(found), picture.size())->pose));
  }
  return faces;
}

// The lock's figures over a clip's frames, as shares of the output's height.
struct LockFigures {
  // A share of all frames from 0 to 1. The two "within" figures are shares of the frames with a
  // face instead, so a missed frame lowers only this one.
  double framesFound = 0;
  double eyeWithin2Percent = 0;
  double largestEyeError = 0;
  // Measured against the wanted face height, not the output's height: within 6 % of 151.2 pixels
  // means about 142.1 to 160.3.
  double heightWithin6Percent = 0;
  double largestRollDegrees = 0;
  double largestStepBetweenFrames = 0;
};

// Adds up counts and maxima in one pass and turns the counts into shares at the end. The list must
// not be empty, since the share of frames found divides by its size.
LockFigures measured(const std::vector<std::optional<FacePose>> &faces) {
  const QPointF target = CameraPath::eyeTarget(QSize(output.width, output.height));
  const double height = output.height;
  LockFigures figures;
  double found = 0;
  std::optional<QPointF> previous;
  for (const std::optional<FacePose> &face : faces) {
    if (!face) {
      // A gap breaks the chain, so movement over several frames is never taken for a step between
      // two neighbouring ones.
      previous.reset();
      continue;
    }
    ++found;
    // With an output height of 540, the 2 % limit is 10.8 pixels in any direction from the target.
    const double eyeError = QLineF(face->eyeMidpoint, target).length() / height;
    figures.eyeWithin2Percent += eyeError <= 0.02 ? 1 : 0;
    figures.largestEyeError = std::max(figures.largestEyeError, eyeError);
    figures.heightWithin6Percent +=
        std::abs(face->faceHeightPixels / (targetRatio * height) - 1) <= 0.06 ? 1 : 0;
    // The absolute value makes a tilt to either side count the same.
    figures.largestRollDegrees =
        std::max(figures.largestRollDegrees, std::abs(face->rollRadians) * 180 / std::numbers::pi);
    if (previous) {
      figures.largestStepBetweenFrames = std::max(
          figures.largestStepBetweenFrames, QLineF(*previous, face->eyeMidpoint).length() / height);
    }
    previous = face->eyeMidpoint;
  }
  figures.framesFound = found / double(faces.size());
  // With no face found, the divisor of 1 keeps the shares at 0 instead of dividing by zero. The
  // maxima then stay at 0 too, which looks like a perfect result, so they mean something only
  // together with framesFound.
  figures.eyeWithin2Percent /= std::max(found, 1.0);
  figures.heightWithin6Percent /= std::max(found, 1.0);
  return figures;
}

// How the clips are made: with the face followed or the static crop, with stabilisation or not.
struct Alignment {
  // The tests fill this type by position, as in {true, false, 1} for a followed face, no
  // stabilisation and 1 s. Reordering the fields would silently change what they render.
  bool faceTracking = false;
  bool stabilization = false;
  // Tests of one frame's figures take a shorter segment of the source.
  double clipSeconds = seconds;
};

QStringList renderClips(const QStringList &sources, const QString &folder, Alignment alignment,
                        RecordingJobContext &context) {
  Render render = renderOf(sources, folder, alignment.clipSeconds);
  RenderSettings settings;
  // Stays on for both kinds of render, so that the comparison is between a followed face and a
  // static face crop, not an uncropped picture.
  settings.faceNormalizationEnabled = true;
  settings.faceTracking = alignment.faceTracking;
  settings.stabilizationEnabled = alignment.stabilization;
  settings.targetFaceHeightRatio = targetRatio;
  settings.videoEncoder = VideoEncoder::x264;
  settings.crf = 18;
  settings.fps = fps;
  // Both lengths equal the segment length set in the project.
  settings.segmentLength = alignment.clipSeconds;
  settings.targetClipLength = alignment.clipSeconds;
  // The check for sound in the finished clips depends on this.
  settings.removeAudio = false;
  settings.burnInClipNumbers = true;
  return normalizeVideos(
             context, render.videos, render.project, settings, output,
             TestClipTools::checkingEveryClip(TestMedia::toolPath(QStringLiteral("ffmpeg"))),
             folder)
      .clipFiles;
}

// How sharp the face on the clip's middle frame is: the variance of the Laplacian of its luma
// over a box around the face the detector finds there.
double faceSharpness(const QString &clip) {
  // Fine detail makes the Laplacian swing widely and blur flattens it, so a larger variance means
  // a sharper face. The result also depends on the face's size and the encoding, so only clips
  // made with the same settings can be compared.
  FrameGrabber grabber(clip);
  const QImage picture = grabber.frameAt(TestMedia::probe(clip).durationSeconds / 2, 0.02, 0.02);
  const std::vector<FaceObservation> found =
      FaceDetector::detectFaceLandmarks(picture, FaceDetector::EyeRegions::always);
  // A fatal assertion is not possible in a function that returns a value, so the failure is
  // recorded here and the function leaves before a face is chosen from an empty list.
  EXPECT_FALSE(found.empty()) << clip.toStdString();
  if (found.empty()) {
    return 0;
  }
  const FacePose pose =
      FaceTrackAnalyzer::sightingOf(ChildFace::choose(found), picture.size())->pose;
  const double height = pose.faceHeightPixels;
  // The box reaches 0.4 of the face height above the eyes, 0.6 below them and 0.4 to each side.
  // Cutting it to one pixel inside the picture keeps the four neighbours read for each pixel
  // within the image.
  const QRect box = QRectF(pose.eyeMidpoint.x() - 0.4 * height, pose.eyeMidpoint.y() - 0.4 * height,
                           0.8 * height, height)
                        .toRect()
                        .intersected(picture.rect().adjusted(1, 1, -1, -1));
  const auto luma = [&](int x, int y) { return double(qGray(picture.pixel(x, y))); };
  double sum = 0;
  double squares = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      // Zero on an even area; a pixel of 110 among neighbours of 100 gives 400 - 440 = -40.
      const double laplacian =
          luma(x - 1, y) + luma(x + 1, y) + luma(x, y - 1) + luma(x, y + 1) - 4 * luma(x, y);
      sum += laplacian;
      squares += laplacian * laplacian;
    }
  }
  const double count = double(box.width()) * box.height();
  // The mean of the squares minus the square of the mean.
  return squares / count - (sum / count) * (sum / count);
}

// The mean colour of the clip's middle frame over `area`, given as shares of the frame.
std::array<double, 3> meanColour(const QString &clip, const QRectF &area) {
  FrameGrabber grabber(clip);
  const QImage picture = grabber.frameAt(TestMedia::probe(clip).durationSeconds / 2, 0.02, 0.02);
  // The area must end short of the right and bottom edges. QRect includes both corner points, so a
  // share of 1.0 would address a column or row just outside the image.
  const QRect box(
      QPoint(int(area.left() * picture.width()), int(area.top() * picture.height())),
      QPoint(int(area.right() * picture.width()), int(area.bottom() * picture.height())));
  std::array<double, 3> sums{};
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      const QRgb pixel = picture.pixel(x, y);
      sums[0] += qRed(pixel);
      sums[1] += qGreen(pixel);
      sums[2] += qBlue(pixel);
    }
  }
  // QRect's width and height count both border lines, which matches the inclusive loops above.
  const double count = double(box.width()) * box.height();
  return {sums[0] / count, sums[1] / count, sums[2] / count};
}

} // namespace

// Renders the same still source both ways for 1 s and compares the sharpness of the two middle
// frames. A ratio near 1 means that following the face costs no detail.
TEST(FaceLockEndToEnd, AStillFaceIsAsSharpAsInTheStaticCrop) {
  QTemporaryDir folder;
  const QStringList sources{makeSource(folder, QStringLiteral("ruhig.mp4"), false)};
  QDir(folder.path()).mkdir(QStringLiteral("fest"));
  QDir(folder.path()).mkdir(QStringLiteral("mitgefuehrt"));
  RecordingJobContext lockedContext;
  const QStringList locked = renderClips(sources, folder.filePath(QStringLiteral("mitgefuehrt")),
                                         {true, false, 1}, lockedContext);
  RecordingJobContext staticContext;
  const QStringList fixed = renderClips(sources, folder.filePath(QStringLiteral("fest")),
                                        {false, false, 1}, staticContext);
  ASSERT_EQ(locked.size(), 1) << lockedContext.messages().join('\n').toStdString();
  ASSERT_EQ(fixed.size(), 1) << staticContext.messages().join('\n').toStdString();
  // Both enlarge the face by the same factor; one resampling step each, of the same kernel.
  const double ratio = faceSharpness(locked.front()) / faceSharpness(fixed.front());
  std::cout << "sharpness of the face lock against the static crop: " << ratio << "\n";
  // The upper limit matters as well: a much higher value would mean added sharpening or noise, not
  // a better picture.
  EXPECT_GE(ratio, 0.9);
  EXPECT_LE(ratio, 1.1);
}

TEST(FaceLockEndToEnd, KeepsTheColoursOfTheStaticCropForSdAndHdSources) {
  struct Source {
    const char *name;
    QSize size;
    // The matrix the picture's values are made with and tagged as.
    const char *matrix;
    // The tag only labels the stream, while the scale filter converts the values, so the two have
    // to agree. bt601 and smpte170m stand for the same matrix.
    const char *tag;
    int photoSize;
  };
  const std::vector<Source> cases{{"sd_601.mp4", QSize(640, 480), "bt601", "smpte170m", 320},
                                  {"hd_709.mp4", QSize(1280, 720), "bt709", "bt709", 480}};
  for (const Source &source : cases) {
    SCOPED_TRACE(source.name);
    QTemporaryDir folder;
    const QString path = folder.filePath(QString::fromLatin1(source.name));
    // The face in the middle of a flat, strongly coloured wall, where the matrices differ most.
    TestMedia::runFFmpeg(
        {QStringLiteral("-f"),
         QStringLiteral("lavfi"),
         QStringLiteral("-i"),
         QStringLiteral("color=c=0xd04020:s=%1x%2:r=%3:d=%4")
             .arg(source.size.width())
             .arg(source.size.height())
             .arg(fps)
             .arg(seconds),
         QStringLiteral("-loop"),
         QStringLiteral("1"),
         QStringLiteral("-framerate"),
         QString::number(fps),
         QStringLiteral("-i"),
         TestMedia::astronautPhotoPath(),
         QStringLiteral("-filter_complex"),
         QStringLiteral("[1:v]scale=%1:%1[face];[0:v][face]overlay=x=(W-w)/2:y=(H-h)/2:"
                        "shortest=1,scale=out_color_matrix=%2:out_range=tv,format=yuv420p")
             .arg(source.photoSize)
             .arg(QString::fromLatin1(source.matrix)),
         QStringLiteral("-t"),
         QString::number(seconds),
         QStringLiteral("-c:v"),
         QStringLiteral("libx264"),
         QStringLiteral("-preset"),
         QStringLiteral("veryfast"),
         QStringLiteral("-crf"),
         QStringLiteral("12"),
         QStringLiteral("-colorspace"),
         QString::fromLatin1(source.tag),
         QStringLiteral("-color_primaries"),
         QString::fromLatin1(source.tag),
         QStringLiteral("-color_trc"),
         QString::fromLatin1(source.tag),
         path});
    QDir(folder.path()).mkdir(QStringLiteral("fest"));
    QDir(folder.path()).mkdir(QStringLiteral("mitgefuehrt"));
    RecordingJobContext lockedContext;
    const QStringList locked = renderClips({path}, folder.filePath(QStringLiteral("mitgefuehrt")),
                                           {true, false, 1}, lockedContext);
    RecordingJobContext staticContext;
    const QStringList fixed = renderClips({path}, folder.filePath(QStringLiteral("fest")),
                                          {false, false, 1}, staticContext);
    ASSERT_EQ(locked.size(), 1) << lockedContext.messages().join('\n').toStdString();
    ASSERT_EQ(fixed.size(), 1);
    // Proves that the face was really followed. Had the render fallen back to the static crop, the
    // colour comparison below would hold trivially.
    ASSERT_TRUE(lockedContext.messages().contains(
        QStringLiteral("Normalisiere mit mitgeführtem Gesicht ") +
        QString::fromLatin1(source.name) + QStringLiteral(" -> clip_0.mp4")));
    // A patch of the wall beside the face, inside the picture in both clips.
    const QRectF wall(0.03, 0.4, 0.07, 0.15);
    const std::array<double, 3> lockedColour = meanColour(locked.front(), wall);
    const std::array<double, 3> fixedColour = meanColour(fixed.front(), wall);
    EXPECT_GT(fixedColour[0], 150); // the wall, not the padding
    for (std::size_t channel = 0; channel < 3; ++channel) {
      // Values made with bt601 but read as bt709 would turn this wall's red from 208 into about
      // 221 and its green from 64 into about 76, far beyond this tolerance.
      EXPECT_NEAR(lockedColour[channel], fixedColour[channel], 2.5) << "channel " << channel;
    }
  }
}

TEST(FaceLockEndToEnd, HoldsAMovingFaceInPlaceLevelAndAtItsHeightWhereTheStaticCropCannot) {
  QTemporaryDir folder;
  // The order matters: the moving clip comes first, so that its last frame and the still clip's
  // first frame form the cut checked below.
  const QStringList sources{makeSource(folder, QStringLiteral("bewegt.mp4"), true),
                            makeSource(folder, QStringLiteral("ruhig.mp4"), false)};
  QDir(folder.path()).mkdir(QStringLiteral("fest"));
  QDir(folder.path()).mkdir(QStringLiteral("mitgefuehrt"));

  RecordingJobContext lockedContext;
  // Stabilisation is requested here as well, to show that the face lock overrides it.
  const QStringList locked = renderClips(sources, folder.filePath(QStringLiteral("mitgefuehrt")),
                                         {true, true}, lockedContext);
  ASSERT_EQ(locked.size(), 2) << lockedContext.messages().join('\n').toStdString();
  EXPECT_TRUE(lockedContext.messages().contains(
      QStringLiteral("Normalisiere mit mitgeführtem Gesicht bewegt.mp4 -> clip_0.mp4")));
  // The lock takes the place of stabilisation, which would move the picture against it.
  EXPECT_TRUE(lockedContext.messages().contains(
      QStringLiteral("Clip 1: Das Gesicht wird mitgeführt, statt den Clip zu stabilisieren.")));
  // This message appears when a clip without a face keeps its stabilisation, as the last test
  // shows, so its absence means that step was skipped.
  EXPECT_FALSE(lockedContext.messages().join('\n').contains(QStringLiteral("Schneide Segment")));
  for (const QString &clip : locked) {
    // Frame-exact, with the clip's sound.
    const TestMedia::MediaInfo info = TestMedia::probe(clip);
    EXPECT_EQ(info.videoFrameCount, int(seconds * fps));
    EXPECT_EQ(QSize(info.width, info.height), QSize(output.width, output.height));
    EXPECT_TRUE(info.hasAudio);
  }

  const std::vector<std::optional<FacePose>> moving = facesOnEveryFrame(locked[0]);
  const LockFigures lock = measured(moving);
  // Of 60 frames at least 57 need a face. The limits on eye and height are shares of those found
  // frames.
  EXPECT_GE(lock.framesFound, 0.95);
  EXPECT_GE(lock.eyeWithin2Percent, 0.95);
  EXPECT_LE(lock.largestEyeError, 0.04);
  EXPECT_GE(lock.heightWithin6Percent, 0.95);
  EXPECT_LE(lock.largestRollDegrees, 3);

  const std::vector<std::optional<FacePose>> still = facesOnEveryFrame(locked[1]);
  const LockFigures stillLock = measured(still);
  EXPECT_GE(stillLock.framesFound, 0.95);
  // About 1.6 pixels of 540. Only the still source can be held to this, as it shows jitter added
  // by the lock itself.
  EXPECT_LT(stillLock.largestStepBetweenFrames, 0.003);

  // At the cut from the moving clip's last frame to the still clip's first one.
  ASSERT_TRUE(moving.back() && still.front());
  EXPECT_LT(QLineF(moving.back()->eyeMidpoint, still.front()->eyeMidpoint).length() / output.height,
            0.03);

  // The static crop of the same sources misses the goals the lock meets.
  RecordingJobContext staticContext;
  const QStringList fixed =
      renderClips(sources, folder.filePath(QStringLiteral("fest")), {false, false}, staticContext);
  ASSERT_EQ(fixed.size(), 2);
  const LockFigures crop = measured(facesOnEveryFrame(fixed[0]));
  // Only the moving clip is measured here. Its face rolls to almost 15 degrees and crosses 60 % of
  // the width, which a fixed rectangle cannot undo, so these limits confirm that the source is
  // hard enough to test the lock.
  EXPECT_LT(crop.eyeWithin2Percent, 0.5);
  EXPECT_GT(crop.largestEyeError, 0.1);
  EXPECT_GT(crop.largestRollDegrees, 10);
  std::cout << "face lock: eye within 2 % " << lock.eyeWithin2Percent << ", largest "
            << lock.largestEyeError << ", height within 6 % " << lock.heightWithin6Percent
            << ", roll " << lock.largestRollDegrees << " deg, still step "
            << stillLock.largestStepBetweenFrames << "; static crop: eye within 2 % "
            << crop.eyeWithin2Percent << ", largest " << crop.largestEyeError << ", roll "
            << crop.largestRollDegrees << " deg, height within 6 % " << crop.heightWithin6Percent
            << "\n";
}

TEST(FaceLockEndToEnd, FollowsAFaceTooSmallForTheAnalysisSize) {
  QTemporaryDir folder;
  // A phone's view across the room: the face's box 10 % of the frame's height, below what the
  // detector finds in the analysis frame, drifting to the right.
  const QStringList sources{
      makeSource(folder, QStringLiteral("klein.mp4"),
                 QStringLiteral("[1:v]scale=400:400[face];[0:v][face]overlay=x='300+150*t':y=200:"
                                "shortest=1,format=yuv420p"))};
  // In this time the photo drifts 300 pixels, from x 300 to 600.
  constexpr double clipSeconds = 2;
  RecordingJobContext context;
  const QStringList locked =
      renderClips(sources, folder.path(), {true, false, clipSeconds}, context);
  const QString log = context.messages().join('\n');
  ASSERT_EQ(locked.size(), 1) << log.toStdString();
  // The fallback message for a clip whose face could not be followed contains this word.
  EXPECT_FALSE(log.contains(QStringLiteral("verfolgt"))) << log.toStdString();
  EXPECT_TRUE(context.messages().contains(
      QStringLiteral("Gesicht mitgeführt in Clip 1: Gesicht in 9 von 9 Proben")))
      << log.toStdString();
  EXPECT_TRUE(context.messages().contains(
      QStringLiteral("Normalisiere mit mitgeführtem Gesicht klein.mp4 -> clip_0.mp4")));
  // The shorter length is passed on so that just the clip's 30 frames are read; the default would
  // ask for frames beyond its end.
  const LockFigures lock = measured(facesOnEveryFrame(locked.front(), clipSeconds));
  EXPECT_GE(lock.framesFound, 0.95);
  EXPECT_GE(lock.eyeWithin2Percent, 0.9);
  EXPECT_LE(lock.largestEyeError, 0.04);
  std::cout << "small face lock: eye within 2 % " << lock.eyeWithin2Percent << ", largest "
            << lock.largestEyeError << ", height within 6 % " << lock.heightWithin6Percent << "\n";
}

// Covers both fallbacks in turn: following the face gives way to a fixed crop, and as no face is
// found for that either, the clip is rendered without face normalisation.
TEST(FaceLockEndToEnd, AClipWithoutAFaceIsMadeAsBeforeAndKeepsItsStabilisation) {
  QTemporaryDir folder;
  const QString source =
      TestMedia::makeVideo(folder.filePath(QStringLiteral("ohne.mp4")), seconds, 320, 180, fps);
  RecordingJobContext context;
  const QStringList clips = renderClips({source}, folder.path(), {true, true}, context);
  ASSERT_EQ(clips.size(), 1) << context.messages().join('\n').toStdString();
  const QStringList &messages = context.messages();
  EXPECT_TRUE(messages.contains(
      QStringLiteral("Kein Gesicht in Clip 1 verfolgt, es gilt ein fester Ausschnitt.")));
  EXPECT_TRUE(messages.contains(
      QStringLiteral("Kein Gesicht in Clip 1 erkannt. Render ohne Face-Normalisierung.")));
  // On the list, contains compares whole messages. Joining them first allows a search for just the
  // beginning of this one.
  EXPECT_TRUE(messages.join('\n').contains(QStringLiteral("Schneide Segment ohne.mp4")));
  // The fallback must keep the full length too: 4 s at 15 fps is 60 frames.
  EXPECT_EQ(TestMedia::probe(clips.front()).videoFrameCount, int(seconds * fps));
}
