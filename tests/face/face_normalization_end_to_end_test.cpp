#include "pipeline/ClipNormalization.h"
#include "platform/FaceDetector.h"
#include "platform/FrameGrabber.h"

#include "support/BoundedWait.h"
#include "support/RecordingJobContext.h"
#include "support/TestClipTools.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

constexpr int frameWidth = 640;
constexpr int frameHeight = 360;

struct Source {
  const char *name;
  int photoSide; // the astronaut photo scaled to this square
  int x, y;      // where it lies on the grey frame
};

// The fixture's face (its landmarks' box) is about 92 / 512 of the photo's side, centred at
// (226, 133) of 512.
const std::vector<Source> smallerFaces{
    {"gross.mp4", 520, 90, 25},   // face about 93 px: 26 % of the height
    {"mittel.mp4", 360, 100, 60}, // about 65 px, left of the centre
    {"klein.mp4", 260, 300, 120}, // about 47 px, right of and below the centre
};
const Source largerFace{"nah.mp4", 900, -77, -54}; // about 162 px: 45 %

QString makeSource(const QTemporaryDir &folder, const Source &source) {
  const QString path = folder.filePath(QString::fromUtf8(source.name));
  TestMedia::runFFmpeg(
      {QStringLiteral("-f"),
       QStringLiteral("lavfi"),
       QStringLiteral("-i"),
       QStringLiteral("color=c=gray:s=%1x%2:r=10:d=2").arg(frameWidth).arg(frameHeight),
       QStringLiteral("-loop"),
       QStringLiteral("1"),
       QStringLiteral("-framerate"),
       QStringLiteral("10"),
       QStringLiteral("-i"),
       TestMedia::astronautPhotoPath(),
       QStringLiteral("-filter_complex"),
       QStringLiteral("[1:v]scale=%1:%1[face];[0:v][face]overlay=%2:%3:shortest=1")
           .arg(source.photoSide)
           .arg(source.x)
           .arg(source.y),
       QStringLiteral("-t"),
       QStringLiteral("2"),
       QStringLiteral("-c:v"),
       QStringLiteral("libx264"),
       QStringLiteral("-crf"),
       QStringLiteral("18"),
       QStringLiteral("-pix_fmt"),
       QStringLiteral("yuv420p"),
       path});
  return path;
}

// Height in pixels of the landmarks' box of the one face in the middle of a video.
double faceHeightPixels(const QString &video) {
  const QImage frame = FrameGrabber(video).frameAt(1.0, 0.15, 0.15);
  const std::vector<FaceObservation> faces = FaceDetector::detectFaceLandmarks(frame);
  EXPECT_EQ(faces.size(), 1u) << video.toStdString();
  return faces.empty() ? 0 : faces.front().boundingBox.height() * frame.height();
}

struct Render {
  std::vector<VideoFile> videos;
  MiravelProject project;
};

Render renderOf(const QStringList &sources, const QString &clipFolder) {
  Render render;
  for (qsizetype index = 0; index < sources.size(); ++index) {
    VideoFile video;
    video.path = sources[index];
    video.duration = 2;
    video.width = frameWidth;
    video.height = frameHeight;
    MiravelProjectClip clip;
    clip.index = index + 1;
    clip.sourcePath = video.path;
    clip.displayName = QFileInfo(video.path).fileName();
    clip.duration = 2;
    clip.segmentStart = 0;
    clip.segmentLength = 2;
    clip.normalizedClipPath = QDir(clipFolder).filePath(QStringLiteral("clip_%1.mp4").arg(index));
    render.videos.push_back(video);
    render.project.clips.push_back(clip);
  }
  return render;
}

RenderSettings faceSettings() {
  RenderSettings settings;
  settings.faceNormalizationEnabled = true;
  // The static crop (the face lock is measured in face_lock_end_to_end_test).
  settings.faceTracking = false;
  settings.targetFaceHeightRatio = 0.28;
  settings.videoEncoder = VideoEncoder::x264;
  settings.crf = 18;
  settings.fps = 10;
  settings.segmentLength = 2;
  settings.targetClipLength = 2;
  return settings;
}

// The crop of clip `number` as the log names it: width, height, x, y.
std::optional<std::array<int, 4>> loggedCrop(const QStringList &messages, int number) {
  const QRegularExpression line(
      QStringLiteral("^Face Crop Clip %1: crop=(\\d+)x(\\d+)\\+(\\d+)\\+(\\d+), Gesicht \\d+%$")
          .arg(number));
  for (const QString &message : messages) {
    const QRegularExpressionMatch match = line.match(message);
    if (match.hasMatch()) {
      return std::array<int, 4>{match.captured(1).toInt(), match.captured(2).toInt(),
                                match.captured(3).toInt(), match.captured(4).toInt()};
    }
  }
  return std::nullopt;
}

} // namespace

TEST(FaceNormalizationEndToEnd, GivesFacesOfDifferentSizesOneHeightInTheClips) {
  QTemporaryDir folder;
  QStringList sources;
  std::vector<double> sourceFaceHeights;
  for (const Source &source : smallerFaces) {
    sources << makeSource(folder, source);
    sourceFaceHeights.push_back(faceHeightPixels(sources.back()));
  }
  // The sources really differ: the largest face is about twice the smallest.
  EXPECT_GT(sourceFaceHeights.front(), 1.7 * sourceFaceHeights.back());

  Render render = renderOf(sources, folder.path());
  RecordingJobContext context;
  const QStringList clips =
      normalizeVideos(
          context, render.videos, render.project, faceSettings(), {frameWidth, frameHeight},
          TestClipTools::checkingEveryClip(TestMedia::toolPath(QStringLiteral("ffmpeg"))),
          folder.path())
          .clipFiles;
  ASSERT_EQ(clips.size(), 3);

  std::vector<double> clipFaceHeights;
  for (int index = 0; index < 3; ++index) {
    SCOPED_TRACE(smallerFaces[index].name);
    EXPECT_TRUE(context.messages().contains(QStringLiteral("Gesichtsanalyse: ") +
                                            QString::fromUtf8(smallerFaces[index].name)));
    const std::optional<std::array<int, 4>> crop = loggedCrop(context.messages(), index + 1);
    ASSERT_TRUE(crop) << context.messages().join('\n').toStdString();
    // The crop keeps the frame's aspect and is scaled back up to the frame height.
    const double predicted = sourceFaceHeights[index] * frameHeight / (*crop)[1];
    const double measured = faceHeightPixels(clips[index]);
    EXPECT_NEAR(measured, predicted, 0.06 * predicted);
    EXPECT_NEAR(measured, 0.28 * frameHeight, 0.1 * 0.28 * frameHeight);
    clipFaceHeights.push_back(measured);
  }
  const auto [smallest, largest] =
      std::minmax_element(clipFaceHeights.begin(), clipFaceHeights.end());
  EXPECT_LE(*largest, 1.1 * *smallest);
}

TEST(FaceNormalizationEndToEnd, KeepsTheWholeFrameWhenTheFaceIsLargerThanTheTarget) {
  QTemporaryDir folder;
  const QString source = makeSource(folder, largerFace);
  const double sourceFaceHeight = faceHeightPixels(source);
  EXPECT_GT(sourceFaceHeight, 0.4 * frameHeight);

  Render render = renderOf({source}, folder.path());
  RecordingJobContext context;
  const QStringList clips =
      normalizeVideos(
          context, render.videos, render.project, faceSettings(), {frameWidth, frameHeight},
          TestClipTools::checkingEveryClip(TestMedia::toolPath(QStringLiteral("ffmpeg"))),
          folder.path())
          .clipFiles;
  const std::optional<std::array<int, 4>> crop = loggedCrop(context.messages(), 1);
  ASSERT_TRUE(crop) << context.messages().join('\n').toStdString();
  EXPECT_EQ(*crop, (std::array<int, 4>{frameWidth, frameHeight, 0, 0}));
  EXPECT_NEAR(faceHeightPixels(clips.front()), sourceFaceHeight, 0.05 * sourceFaceHeight);
}

// A fresh render's best segment is searched as the first step of each clip's own job, so that the
// search of one clip runs beside the normalisation of another; the crop comes from the faces the
// search measured, without frames of its own.
TEST(FaceNormalizationEndToEnd, ChoosesEachSegmentInItsClipsJobAndCropsFromTheMeasuredFaces) {
  QTemporaryDir folder;
  Render render = renderOf(
      {makeSource(folder, smallerFaces[0]), makeSource(folder, smallerFaces[1])}, folder.path());
  for (MiravelProjectClip &clip : render.project.clips) {
    clip.segmentLength = 1;
  }
  const auto face = [](double time, double x) {
    return TimedFace{time, DetectedFaceSample{QRectF(x, 0.4, 0.1, 0.2), frameWidth, frameHeight}};
  };
  // The segment from 0.5 s is sampled from 0.58 to 1.42 s: the faces at 0.5 and 1.5 s lie outside.
  const std::vector<TimedFace> measured{face(0.5, 0.0), face(0.75, 0.3), face(1.0, 0.4),
                                        face(1.25, 0.5), face(1.5, 0.9)};
  const std::optional<FaceCrop> expected = FaceCropAnalyzer::cropFromMedianFace(
      {measured[1].face, measured[2].face, measured[3].face}, {frameWidth, frameHeight}, 0.28);
  ASSERT_TRUE(expected);

  const QString firstClip = render.project.clips[0].normalizedClipPath;
  std::atomic<bool> firstClipBegunBeforeSecondSearch = false;
  const SegmentChooser choose = [&](JobContext &, std::size_t index) {
    if (index == 0) {
      return SegmentChoice{0.5, measured, {}};
    }
    // The second search waits, with a bound, for the first clip's normalisation to begin.
    firstClipBegunBeforeSecondSearch =
        waitUntil([&] { return QFileInfo::exists(firstClip); }, std::chrono::seconds(30));
    return SegmentChoice{0.25, {}, {}};
  };
  std::atomic<int> ownCropSearches = 0;
  const FaceCropDetector detectCrop = [&](JobScheduler &, const QString &, double, double,
                                          VideoDimensions, double,
                                          const SharedCancellationToken &) {
    ++ownCropSearches;
    return std::optional<FaceCrop>();
  };
  RecordingJobContext context;
  const NormalizedClips normalized = normalizeVideos(
      context, render.videos, render.project, faceSettings(), {frameWidth, frameHeight},
      TestClipTools::checkingEveryClip(TestMedia::toolPath(QStringLiteral("ffmpeg"))),
      folder.path(), detectCrop, {}, choose);

  ASSERT_EQ(normalized.clipFiles.size(), 2);
  EXPECT_TRUE(firstClipBegunBeforeSecondSearch);
  const std::optional<std::array<int, 4>> crop = loggedCrop(context.messages(), 1);
  ASSERT_TRUE(crop) << context.messages().join('\n').toStdString();
  EXPECT_EQ(*crop, (std::array<int, 4>{int(expected->width), int(expected->height),
                                       int(expected->x), int(expected->y)}));
  // Only the second clip, whose search measured no faces, looked at frames of its own.
  EXPECT_EQ(ownCropSearches, 1);
  EXPECT_EQ(render.project.clips[0].segmentStart, 0.5);
  EXPECT_EQ(render.project.clips[1].segmentStart, 0.25);
}
