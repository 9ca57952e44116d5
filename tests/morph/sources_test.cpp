/*
 * Checks where a photo morph gets its pictures: the images of the input folder or, when there are
 * none, one still from each video in it. The first tests cover the parts alone, namely listing and
 * sorting images and choosing the time of a still. The fixture tests then run the whole path with
 * real video files, from discovery through the choice of time to the PNG files in the work folder.
 * The recorded log and progress texts show which way the code went, since a fallback and a search
 * can lead to the same time.
 */
#include "morph/MorphSources.h"
#include "support/RecordingJobContext.h"
#include "support/TestMedia.h"
#include "tools/MiravelError.h"
#include "tools/VideoProcessingError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates an empty file and returns its path. Empty is enough wherever files are picked by name or
// date, because the listing does not decode them.
QString touch(const QDir &dir, const QString &name) {
  QFile file(dir.filePath(name));
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  return file.fileName();
}

void setModified(const QString &path, const QDateTime &when) {
  QFile file(path);
  // Qt sets file times through an open file, so the open has to come first. A failed ASSERT leaves
  // just this helper, and the calling test goes on.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

QStringList fileNames(const QStringList &paths) {
  QStringList names;
  for (const QString &path : paths) {
    names.append(QFileInfo(path).fileName());
  }
  return names;
}

// The duration is whatever the test states, so the choice of a still's time can be tested for a
// file that does not exist.
VideoFile video(const QString &path, double durationSeconds) {
  return {QUuid::createUuid(), path, durationSeconds, 160, 120, {}, {}};
}

RenderSettings settingsWith(bool takeMiddleSegment, double startOffset) {
  RenderSettings settings;
  settings.takeMiddleSegment = takeMiddleSegment;
  settings.startOffset = startOffset;
  return settings;
}

} // namespace

// Suffixes count in either case, and names sort without regard to case and with numbers by value:
// "Img 9.tif" comes before "img 10.tiff", where a plain character comparison would put the 1
// first.
TEST(MorphSources, ImagesOfAFolderInNameOrderWithoutHiddenOrOtherFiles) {
  QTemporaryDir folder;
  const QDir dir(folder.path());
  for (const QString &name :
       {QStringLiteral("b.JPG"), QStringLiteral("a.png"), QStringLiteral("c.HEIC"),
        QStringLiteral("notes.txt"), QStringLiteral(".hidden.png"), QStringLiteral("clip.mp4"),
        QStringLiteral("img 10.tiff"), QStringLiteral("Img 9.tif"), QStringLiteral("d.jpeg"),
        QStringLiteral("e.heif")}) {
    touch(dir, name);
  }
  // A directory whose name ends like an image must not be listed.
  ASSERT_TRUE(dir.mkdir(QStringLiteral("folder.png")));
  EXPECT_EQ(
      fileNames(discoverImages(folder.path(), SortMode::filenameAscending)),
      (QStringList{"a.png", "b.JPG", "c.HEIC", "d.jpeg", "e.heif", "Img 9.tif", "img 10.tiff"}));
}

TEST(MorphSources, ImagesAreOrderedByDateOrElseByNameButNeverByAge) {
  QTemporaryDir folder;
  const QDir dir(folder.path());
  const QString young = touch(dir, QStringLiteral("b 1 Wochen alt.jpg"));
  const QString old = touch(dir, QStringLiteral("a 5 Wochen alt.jpg"));
  const QString middle = touch(dir, QStringLiteral("c 3 Wochen alt.jpg"));
  const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-10);
  // The dates run against the names: b is the oldest file, c is 100 s younger and a 300 s younger,
  // so sorting by date gives b, c, a. Without this the files would all carry nearly the same time
  // of creation.
  setModified(old, base.addSecs(300));
  setModified(young, base);
  setModified(middle, base.addSecs(100));

  EXPECT_EQ(fileNames(discoverImages(folder.path(), SortMode::modificationDateAscending)),
            (QStringList{"b 1 Wochen alt.jpg", "c 3 Wochen alt.jpg", "a 5 Wochen alt.jpg"}));
  // The ages in the names (1, 3 and 5 weeks) would give b, c, a. For images the age mode has to
  // fall back to the names instead, which gives a, b, c.
  const QStringList byName{"a 5 Wochen alt.jpg", "b 1 Wochen alt.jpg", "c 3 Wochen alt.jpg"};
  EXPECT_EQ(fileNames(discoverImages(folder.path(), SortMode::ageWeeksAscending)), byName);
  EXPECT_EQ(fileNames(discoverImages(folder.path(), SortMode::filenameAscending)), byName);
}

// A missing folder and a path that is a plain file both have to throw. An empty list would look
// like a folder without images, for which the morph turns to the videos.
TEST(MorphSources, AFolderThatCannotBeListedIsAnError) {
  QTemporaryDir folder;
  EXPECT_THROW(discoverImages(QDir(folder.path()).filePath(QStringLiteral("missing")),
                              SortMode::filenameAscending),
               FileSystemError);
  EXPECT_THROW(discoverImages(touch(QDir(folder.path()), QStringLiteral("file.png")),
                              SortMode::filenameAscending),
               FileSystemError);
}

TEST(MorphSources, StillTimeWithoutTheSearchIsTheMiddleOrTheOffsetWithinTheVideo) {
  struct Case {
    bool takeMiddleSegment;
    double startOffset;
    double durationSeconds;
    double expectedSeconds;
    const char *logged;
  };
  // The middle ignores the offset: 60 / 2 = 30, although the offset is 5. Otherwise the offset
  // counts, limited to the video: 90 becomes 60 and -3 becomes 0. The log shows two decimals after
  // a comma.
  const Case cases[] = {
      {true, 5, 60, 30, "Foto-Morphing Standbild 1: Fallback 30,00 s"},
      {false, 12.5, 60, 12.5, "Foto-Morphing Standbild 1: Fallback 12,50 s"},
      {false, 90, 60, 60, "Foto-Morphing Standbild 1: Fallback 60,00 s"},
      {false, -3, 60, 0, "Foto-Morphing Standbild 1: Fallback 0,00 s"},
  };
  for (const Case &c : cases) {
    RecordingJobContext context;
    const double seconds = stillTime(context, video(QStringLiteral("/x/a.mp4"), c.durationSeconds),
                                     settingsWith(c.takeMiddleSegment, c.startOffset), 1, 3);
    EXPECT_DOUBLE_EQ(seconds, c.expectedSeconds);
    EXPECT_EQ(context.messages(), QStringList{QString::fromUtf8(c.logged)});
  }
}

TEST(MorphSources, VeryShortVideosSkipTheSearch) {
  RecordingJobContext context;
  RenderSettings settings = settingsWith(true, 0);
  settings.bestSegmentDetectionEnabled = true;
  // The file does not exist: a search would fail.
  EXPECT_DOUBLE_EQ(stillTime(context, video(QStringLiteral("/missing/a.mp4"), 0.4), settings, 2, 2),
                   0.2);
  EXPECT_EQ(context.messages(), QStringList{"Foto-Morphing Standbild 2: Fallback 0,20 s"});
  // The progress text goes with a search, as the next test shows, so its absence proves that none
  // was started.
  EXPECT_TRUE(context.progressTexts().isEmpty());
}

// The search really runs here, on a 2 s clip, and finds nothing it accepts. That is not an error:
// the result is the middle, 1.0 s, and the log holds the start of the search followed by the
// fallback.
TEST(MorphSources, SearchWithoutAGoodWindowFallsBack) {
  QTemporaryDir folder;
  const QString path = TestMedia::makeVideo(QDir(folder.path()).filePath("nobody.mp4"), 2);
  RecordingJobContext context;
  RenderSettings settings = settingsWith(true, 0);
  settings.bestSegmentDetectionEnabled = true;
  EXPECT_DOUBLE_EQ(stillTime(context, video(path, 2), settings, 1, 4), 1.0);
  EXPECT_EQ(context.progressTexts(), QStringList{"Standbild suchen 1 von 4"});
  EXPECT_EQ(context.messages(), (QStringList{"Foto-Morphing: suche Standbild aus nobody.mp4",
                                             "Foto-Morphing Standbild 1: Fallback 1,00 s"}));
}

// Input and work folder are separate, so a test can tell found images from extracted stills.
// Settings and context last for the whole test: messages of several calls add up, and a changed
// setting stays until it is set back.
class MorphSourceFolder : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(input.isValid() && work.isValid());
    ffmpeg = TestMedia::toolPath(QStringLiteral("ffmpeg"));
    ffprobe = TestMedia::toolPath(QStringLiteral("ffprobe"));
  }
  QString inputPath(const QString &name) const { return QDir(input.path()).filePath(name); }
  // The ffmpeg path is a parameter so that a test can put a failing script in its place, while
  // ffprobe stays the real one.
  QStringList sources(const QString &ffmpegPath) {
    return photoMorphSources(context, input.path(), inputPath(QStringLiteral("out.mp4")), settings,
                             ffmpegPath, ffprobe, work.path());
  }

  QTemporaryDir input;
  QTemporaryDir work;
  QString ffmpeg;
  QString ffprobe;
  RenderSettings settings;
  RecordingJobContext context;
};

TEST_F(MorphSourceFolder, WithoutImagesOneStillIsTakenFromEachVideo) {
  TestMedia::makeVideo(inputPath(QStringLiteral("b.mp4")), 1);
  // Created second but first by name, so it has to become still_0001. Its size differs from that
  // of b.mp4, which lets the size of each still prove which video it came from.
  TestMedia::makeVideo(inputPath(QStringLiteral("a.mov")), 2, 96, 64);
  // The render's own output lies in the folder as well and is not a source.
  TestMedia::makeVideo(inputPath(QStringLiteral("out.mp4")), 1);

  const QStringList stills = sources(ffmpeg);
  const QDir stillsDir(work.path());
  EXPECT_EQ(stills, (QStringList{stillsDir.filePath("still_0001.png"),
                                 stillsDir.filePath("still_0002.png")}));
  const QImage first = QImageReader(stills[0]).read();
  EXPECT_EQ(first.size(), QSize(96, 64));
  EXPECT_FALSE(first.hasAlphaChannel());
  EXPECT_EQ(QImageReader(stills[1]).read().size(), QSize(160, 120));

  const QStringList messages = context.messages();
  EXPECT_EQ(messages.first(),
            "Foto-Morphing: Keine Bilder gefunden, extrahiere Standbilder aus Videos.");
  EXPECT_TRUE(messages.contains("Foto-Morphing Standbild 1: Fallback 1,00 s"));
  EXPECT_TRUE(messages.contains("Foto-Morphing Standbild: a.mov -> still_0001.png"));
  EXPECT_TRUE(messages.contains("Foto-Morphing Standbild: b.mp4 -> still_0002.png"));
  EXPECT_TRUE(context.progressTexts().contains("Standbild 2 von 2"));
}

TEST_F(MorphSourceFolder, ImagesWinOverVideos) {
  TestMedia::makeVideo(inputPath(QStringLiteral("a.mp4")), 1);
  // An empty file is no readable image, yet it counts: the choice between images and videos is
  // made by name, before anything is decoded.
  touch(QDir(input.path()), QStringLiteral("only.png"));
  EXPECT_EQ(sources(ffmpeg), QStringList{inputPath(QStringLiteral("only.png"))});
  EXPECT_EQ(context.messages(), QStringList{"Foto-Morphing: 1 Bild(er) im Input-Ordner gefunden."});
  // The image is used where it lies, and an empty work folder shows that no still was extracted
  // from the video.
  EXPECT_TRUE(QDir(work.path()).isEmpty());
}

// The three failures build on each other in one folder: first there is no source at all, then a
// video whose still never appears, then an ffmpeg that exits with an error.
TEST_F(MorphSourceFolder, FailuresOfDiscoveryAndExtractionEndTheSearch) {
  touch(QDir(input.path()), QStringLiteral("notes.txt"));
  try {
    sources(ffmpeg);
    FAIL() << "a folder without images and videos gave sources";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error.kind(), VideoProcessingError::Kind::noVideosFound);
  }

  TestMedia::makeVideo(inputPath(QStringLiteral("a.mp4")), 1);
  // An offset beyond the video's end: ffmpeg succeeds without writing a still.
  settings.takeMiddleSegment = false;
  settings.startOffset = 5;
  try {
    sources(ffmpeg);
    FAIL() << "an extraction without a still passed";
  } catch (const VideoProcessingError &error) {
    // Exit status 0 is not enough: a still that was not written has to be reported with the same
    // kind and the same step name as a failed run.
    EXPECT_EQ(error.kind(), VideoProcessingError::Kind::ffmpegFailed);
    EXPECT_EQ(error.first(), QStringLiteral("Standbild extrahieren a.mp4"));
  }

  // Back to the middle, about 0.5 s into the clip, where a frame exists. The failure can then come
  // only from the script.
  settings.takeMiddleSegment = true;
  const QString failingFFmpeg = TestMedia::writeScript(
      QDir(work.path()).filePath(QStringLiteral("ffmpeg")), QStringLiteral("echo broken; exit 1"));
  try {
    sources(failingFFmpeg);
    FAIL() << "a failed extraction went unnoticed";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error.kind(), VideoProcessingError::Kind::ffmpegFailed);
    EXPECT_EQ(error.first(), QStringLiteral("Standbild extrahieren a.mp4"));
  }
}
