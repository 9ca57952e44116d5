/*
 * Checks that photos take their place beside videos in a film, from discovery to the joined
 * output. Each test writes small media into a temporary input folder, where names, EXIF dates and
 * file times decide the order, then runs discovery or a whole job with a recording context. It
 * compares the returned clips and the logged messages and, after a render, frame counts and pixels
 * of the files made. Settings go into a job by its request, so a test changes them before the
 * call; the rerender test hands the project of its first job to a second one.
 */
#include "model/ReviewEdits.h"
#include "model/SegmentRule.h"
#include "render/JobEntry.h"
#include "sources/VideoDiscovery.h"

#include "settings/QStringPrinter.h"
#include "support/PhotoSamples.h"
#include "support/RecordingJobContext.h"
#include "support/TestApplication.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QImage filled(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Portrait, red above and blue below: turned any other way, the halves lie elsewhere.
QImage redOverBlue() {
  QImage image = filled(90, 120, Qt::red);
  for (int y = 60; y < 120; ++y) {
    for (int x = 0; x < 90; ++x) {
      image.setPixel(x, y, qRgb(0, 0, 255));
    }
  }
  return image;
}

// Lossy encoding and the conversion to and from YUV shift colours a little, so each channel may be
// off by up to 49. The pure colours used here differ by 255 in at least one channel and cannot be
// mistaken for each other.
bool near(QRgb actual, QRgb expected) {
  return std::abs(qRed(actual) - qRed(expected)) < 50 &&
         std::abs(qGreen(actual) - qGreen(expected)) < 50 &&
         std::abs(qBlue(actual) - qBlue(expected)) < 50;
}

// Sets the file time through an open file, as setFileTime requires. ReadWrite keeps the contents,
// where WriteOnly alone would truncate them. The ASSERT macros return from this helper only: a
// failure marks the test as failed, but its caller goes on.
void setModified(const QString &path, const QDateTime &moment) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(moment, QFileDevice::FileModificationTime));
}

// GoogleTest builds a new fixture for each test, so changed settings and written media never reach
// another test, and the temporary folder is removed with the fixture.
class PhotoClipsRenderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ensureCoreApplication();
    // The media get a folder of their own; the film and the extracted frame are written beside it,
    // so that they do not lie among the sources.
    input = root.filePath(QStringLiteral("Medien"));
    QDir().mkpath(input);
    output = root.filePath(QStringLiteral("Film.mp4"));
    settings.inputFolder = input;
    settings.outputFile = output;
    settings.videoEncoder = VideoEncoder::x264;
    settings.outputFormat = OutputFormat::keepOriginal;
    settings.sortMode = SortMode::captureDateAscending;
    // One second at 15 fps gives the 15 frames per clip that the tests count. With no transition
    // the clips do not overlap, so five of them make 75 frames.
    settings.segmentLength = 1;
    settings.targetClipLength = 1;
    settings.transitionLength = 0;
    settings.fps = 15;
    settings.removeAudio = false;
    // The tests open normalizedClipPath after runJob has returned, and one of them expects a later
    // job to reuse a clip.
    settings.keepRenderCacheForReview = true;
    settings.includePhotos = true;
  }

  QString inInput(const QString &name) const { return input + QLatin1Char('/') + name; }

  // The first frame of `clipFile`.
  QImage firstFrame(const QString &clipFile) const {
    // Each call uses the same file name. The image is decoded into memory before the return, so an
    // earlier result does not change with the next call.
    const QString still = root.filePath(QStringLiteral("frame.png"));
    TestMedia::runFFmpeg({"-i", clipFile, "-frames:v", "1", still});
    return QImage(still);
  }

  QTemporaryDir root;
  QString input;
  QString output;
  RenderSettings settings;
};

} // namespace

TEST_F(PhotoClipsRenderTest, VideosAndPhotosBecomeOneFilmInCaptureOrder) {
  TestMedia::makeVideo(inInput(QStringLiteral("VID_20240301_100000.mp4")), 2, 320, 180, 15, true);
  TestMedia::makeVideo(inInput(QStringLiteral("VID_20240322_100000.mp4")), 2, 320, 180, 15, false);
  // The turned pixels and the 6 belong together: the picture is upright only when both are taken
  // into account. Photos written the way they are meant to be seen pass 1.
  PhotoSamples::jpegWithExif(PhotoSamples::storedSideways(redOverBlue()),
                             inInput(QStringLiteral("DSC0001.jpg")),
                             {QStringLiteral("2024:03:08 12:00:00"), QStringLiteral("+01:00"), 6});
  // Whether a HEIC file can be written depends on the libheif at hand, hence the optional; without
  // an encoder the test stops with a failure instead of leaving the format unchecked.
  const std::optional<QString> heic = PhotoSamples::heicWithExif(
      filled(160, 120, Qt::green), inInput(QStringLiteral("IMG_0002.heic")),
      {QStringLiteral("2024:03:15 12:00:00"), std::nullopt, 1});
  ASSERT_TRUE(heic) << "this libheif has no HEVC encoder";
  const QString scan = inInput(QStringLiteral("Scan.png"));
  ASSERT_TRUE(QImageWriter(scan, "png").write(filled(160, 120, Qt::yellow)));
  // By this date the scan would come after the video of 22 March. Its expected place before that
  // video shows that the file time did not set the order.
  setModified(scan, QDateTime(QDate(2024, 3, 29), QTime(9, 0)));
  settings.captionMode = CaptionMode::date;

  RecordingJobContext context;
  const RenderOutcome outcome = runJob(context, {JobKind::freshRender, settings, std::nullopt});

  QStringList order;
  for (const MiravelProjectClip &clip : outcome.project.clips) {
    order << clip.displayName;
  }
  // The scan has no recording date of its own: it follows its name neighbour instead of going
  // last by the day it was copied.
  EXPECT_EQ(order, (QStringList{"VID_20240301_100000.mp4", "DSC0001.jpg", "IMG_0002.heic",
                                "Scan.png", "VID_20240322_100000.mp4"}));
  for (const MiravelProjectClip &clip : outcome.project.clips) {
    SCOPED_TRACE(clip.displayName.toStdString());
    const TestMedia::MediaInfo info = TestMedia::probe(clip.normalizedClipPath);
    EXPECT_EQ(info.videoFrameCount, 15);
    // The photos of 90x120 and 160x120 come out at the size of the videos.
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 180);
    // Silence under a still, so that every clip has the same streams for the joins.
    EXPECT_TRUE(info.hasAudio);
  }
  EXPECT_EQ(TestMedia::probe(output).videoFrameCount, 5 * 15);

  // The sideways JPEG is shown upright, fitted into the frame like a portrait video.
  const QImage photoFrame = firstFrame(outcome.project.clips[1].normalizedClipPath);
  // Fitted to the height of 180, the 90x120 picture becomes 135x180. It starts near column 92 and
  // its halves meet at row 90, so rows 30 and 150 lie well inside red and blue, and column 20 lies
  // in the padding.
  EXPECT_TRUE(near(photoFrame.pixel(160, 30), qRgb(255, 0, 0)));
  EXPECT_TRUE(near(photoFrame.pixel(160, 150), qRgb(0, 0, 255)));
  EXPECT_TRUE(near(photoFrame.pixel(20, 90), qRgb(0, 0, 0))) << "padded at the sides";
  EXPECT_TRUE(near(firstFrame(outcome.project.clips[2].normalizedClipPath).pixel(160, 60),
                   qRgb(0, 255, 0)));

  const QStringList log = context.messages();
  EXPECT_TRUE(log.contains(QStringLiteral("2 Video(s) und 3 Foto(s) gefunden.")));
  EXPECT_TRUE(log.contains(QStringLiteral("Beschriftung Clip 2: 8. März 2024")));
  EXPECT_TRUE(log.contains(QStringLiteral("Beschriftung Clip 3: 15. März 2024")));
  // Unlike contains, which compares whole messages, filter finds a part of one, so a caption with
  // any date at all would be caught.
  EXPECT_FALSE(log.filter(QStringLiteral("Beschriftung Clip 4: ")).size() > 0)
      << "a copy's date is no caption";
  EXPECT_TRUE(log.contains(QStringLiteral("Aufnahmedatum unbekannt, Änderungsdatum verwendet: "
                                          "Scan.png")));
  EXPECT_FALSE(log.filter(QStringLiteral("Änderungsdatum verwendet: DSC0001.jpg")).size() > 0);
}

// Runs discovery alone, twice over the same folder: first with photos and the second take
// selected, then with videos only.
TEST_F(PhotoClipsRenderTest, APhotoOfAVideosDayIsATakeOfThatDayAndPhotosStayOutWhenOff) {
  TestMedia::makeVideo(inInput(QStringLiteral("VID_20240301_100000.mp4")), 2, 320, 180, 15);
  PhotoSamples::jpegWithExif(filled(64, 48, Qt::red), inInput(QStringLiteral("DSC0001.jpg")),
                             {QStringLiteral("2024:03:01 17:00:00"), QStringLiteral("+01:00"), 1});
  PhotoSamples::jpegWithExif(filled(64, 48, Qt::red), inInput(QStringLiteral("DSC0002.jpg")),
                             {QStringLiteral("2024:03:05 08:00:00"), std::nullopt, 1});
  PhotoSamples::jpegWithExif(filled(64, 48, Qt::blue), inInput(QStringLiteral("DSC0003.jpg")),
                             {QStringLiteral("2024:03:05 18:00:00"), std::nullopt, 1});
  // Only its modification date puts this scan on the video's day: that may be the day of a copy.
  const QString scan = inInput(QStringLiteral("Scan.png"));
  ASSERT_TRUE(QImageWriter(scan, "png").write(filled(64, 48, Qt::yellow)));
  setModified(scan, QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
  {
    // The block closes the file, and so writes out its contents, before discovery reads the
    // folder.
    QFile broken(inInput(QStringLiteral("kaputt.jpg")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("abgebrochene Übertragung");
  }
  const QString ffprobe = TestMedia::toolPath(QStringLiteral("ffprobe"));

  RecordingJobContext context;
  const DiscoveredVideos found =
      discoverVideos(context, input, SortMode::captureDateAscending, DuplicateClipSelection::second,
                     ffprobe, std::nullopt, SourceKinds::videosAndPhotos);
  // Of the six files one is broken, two share 1 March, two share 5 March and the scan stands
  // alone, which leaves three clips. The entries are indexed below, so a wrong count must end the
  // test here.
  ASSERT_EQ(found.videos.size(), 3u);
  // A photo no image can be read from is left out like a video ffprobe cannot read.
  EXPECT_EQ(found.skipped,
            (std::vector<SkippedSource>{{inInput(QStringLiteral("kaputt.jpg")), "nicht lesbar"}}));
  // Without a date of its own the scan follows its name neighbour, the day of DSC0003.jpg.
  EXPECT_EQ(QFileInfo(found.videos[2].path).fileName(), QStringLiteral("Scan.png"));
  EXPECT_TRUE(found.videos[2].variants.empty());
  // The video stays the clip of its day; the photo of that day is one of its takes.
  const VideoFile &videoDay = found.videos[0];
  // DSC0001.jpg is the second take and the selection is second, yet the video is shown: the
  // selection does not put a photo in front of the video of its day.
  EXPECT_EQ(QFileInfo(videoDay.path).fileName(), QStringLiteral("VID_20240301_100000.mp4"));
  QStringList takes;
  for (const MiravelClipVariant &take : videoDay.variants) {
    takes << take.displayName;
  }
  EXPECT_EQ(takes, (QStringList{"VID_20240301_100000.mp4", "DSC0001.jpg"}));
  // Two photos of a day without a video are one clip, the take the selection names shown.
  const VideoFile &photoDay = found.videos[1];
  // Here the selection does decide: of the photos taken at 8:00 and 18:00, the second is shown.
  EXPECT_EQ(QFileInfo(photoDay.path).fileName(), QStringLiteral("DSC0003.jpg"));
  EXPECT_EQ(photoDay.variants.size(), 2u);
  EXPECT_TRUE(context.messages().contains(
      QStringLiteral("Aufnahmen vom selben Tag (01.03.2024): VID_20240301_100000.mp4, "
                     "DSC0001.jpg -> VID_20240301_100000.mp4")));

  RecordingJobContext without;
  const DiscoveredVideos videosOnly =
      discoverVideos(without, input, SortMode::captureDateAscending, DuplicateClipSelection::first,
                     ffprobe, std::nullopt, SourceKinds::videos);
  ASSERT_EQ(videosOnly.videos.size(), 1u);
  EXPECT_TRUE(
      without.messages().contains(QStringLiteral("Übersprungen: DSC0001.jpg (kein Video)")));
}

TEST_F(PhotoClipsRenderTest, SwitchingADayFromItsVideoToItsPhotoRendersTheStill) {
  TestMedia::makeVideo(inInput(QStringLiteral("VID_20240301_100000.mp4")), 2, 320, 180, 15, true);
  TestMedia::makeVideo(inInput(QStringLiteral("VID_20240309_100000.mp4")), 2, 320, 180, 15, true);
  PhotoSamples::jpegWithExif(filled(320, 180, Qt::red), inInput(QStringLiteral("DSC0001.jpg")),
                             {QStringLiteral("2024:03:01 17:00:00"), std::nullopt, 1});
  settings.transitionLength = 0.2;
  RecordingJobContext first;
  const RenderOutcome rendered = runJob(first, {JobKind::freshRender, settings, std::nullopt});
  ASSERT_EQ(rendered.project.clips.size(), 2u);
  MiravelProject switched = rendered.project;
  // A reference into the copied project, so that the switch below changes what the second job
  // receives.
  MiravelProjectClip &day = switched.clips[0];
  ASSERT_TRUE(day.variants);
  ASSERT_EQ(day.variants->size(), 2u);
  // Take 0 is the video and take 1 the photo. The segment rule comes from the same settings that
  // both jobs use.
  switchToVariant(day, day.variants->at(1), segmentRule(settings));
  EXPECT_EQ(day.displayName, QStringLiteral("DSC0001.jpg"));

  RecordingJobContext again;
  const RenderOutcome rerendered = runJob(again, {JobKind::rerender, settings, switched});
  EXPECT_TRUE(
      again.messages().contains(QStringLiteral("Standbild aus Foto DSC0001.jpg -> clip_0001.mp4")));
  EXPECT_TRUE(again.messages().contains(
      QStringLiteral("Cache verwendet: VID_20240309_100000.mp4 -> clip_0002.mp4")));
  const TestMedia::MediaInfo still =
      TestMedia::probe(rerendered.project.clips[0].normalizedClipPath);
  // The clip file keeps its full second in spite of the 0.2 s transition; the overlap is not cut
  // from it.
  EXPECT_EQ(still.videoFrameCount, 15);
  EXPECT_TRUE(still.hasAudio) << "silence like the video's sound beside it";
  EXPECT_TRUE(near(firstFrame(rerendered.project.clips[0].normalizedClipPath).pixel(160, 90),
                   qRgb(255, 0, 0)));
}
