/*
 * Runs the photo morph from an input folder to a finished film and checks what it leaves behind:
 * the video, its colour tags, the frames, the messages, the progress and the report. The fixture
 * supplies temporary folders, settings and a recording context; a test fills the input folder,
 * adjusts the settings, calls render() and then inspects the output. Face positions are measured
 * by running the face detector on the rendered frames, so alignment is judged by the picture
 * itself. The last three tests leave the fixture aside and look at the encoding step alone: its
 * argument list, a folder name with a percent sign, and a failing encoder.
 */
#include "morph/MorphFrameSequence.h"
#include "morph/PhotoMorphRender.h"
#include "platform/FaceDetector.h"
#include "sources/MediaProbe.h"
#include "support/PictureSamples.h"
#include "support/RecordingJobContext.h"
#include "support/TestMedia.h"
#include "tools/VideoProcessingError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A file that can't be opened gives an empty string, so the comparison in the test fails in place
// of the helper.
QString readText(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  return QString::fromUtf8(file.readAll());
}

// The astronaut photo placed into a larger picture: moved, scaled and, if asked, mirrored.
QString faceVariant(const QString &path, QSize pictureSize, QRect placement, bool mirrored) {
  QImage astronaut(TestMedia::astronautPhotoPath());
  if (mirrored) {
    astronaut = astronaut.mirrored(true, false);
  }
  QImage picture(pictureSize, QImage::Format_RGB32);
  picture.fill(QColor(90, 110, 130));
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Scales the photo to the rectangle. A placement may reach beyond the picture: one test puts 768
  // pixels at x = 300 into a width of 1000, and the rest is cut off.
  painter.drawImage(placement, astronaut);
  painter.end();
  EXPECT_TRUE(picture.save(path));
  return path;
}

// Both in pixels of the frame, with y growing downwards.
struct EyeCentres {
  QPointF left;
  QPointF right;
};

// Averages the region's points after converting them to pixels. They are fractions of the bounding
// box, which is itself in fractions of the picture with y counted from the bottom, hence the 1 -
// y. For example, a box at y 0.5 with height 0.4 and a point at 0.25 gives 0.6, and in a picture
// of 1080 rows that is row 432. The region needs at least one point, as the sum is divided by
// their number.
QPointF regionCentre(const FaceObservation &face, const FaceLandmarkRegion &region, QSize size) {
  QPointF sum;
  for (const QPointF &point : region.points) {
    sum += QPointF((face.boundingBox.x() + point.x() * face.boundingBox.width()) * size.width(),
                   (1 - (face.boundingBox.y() + point.y() * face.boundingBox.height())) *
                       size.height());
  }
  return sum / static_cast<double>(region.points.size());
}

// Gives no value unless there is exactly one face with both eyes. A second face would leave open
// which one to measure, so it counts as a failure too.
std::optional<EyeCentres> eyeCentres(const QImage &frame) {
  const std::vector<FaceObservation> faces = FaceDetector::detectFaceLandmarks(frame);
  if (faces.size() != 1 || !faces[0].landmarks || !faces[0].landmarks->leftEye ||
      !faces[0].landmarks->rightEye) {
    return std::nullopt;
  }
  return EyeCentres{regionCentre(faces[0], *faces[0].landmarks->leftEye, frame.size()),
                    regionCentre(faces[0], *faces[0].landmarks->rightEye, frame.size())};
}

// The colour tags of the first video stream of `path`, as ffprobe names them.
std::string colourTags(const QString &path) {
  QProcess ffprobe;
  // This output form puts the key=value pairs on one line with | between them, so the test can
  // compare a single string. trimmed() takes off the line end.
  ffprobe.start(TestMedia::toolPath(QStringLiteral("ffprobe")),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=color_primaries,color_transfer,color_space,color_range"),
                 QStringLiteral("-of"), QStringLiteral("compact=nokey=0:print_section=0"), path});
  EXPECT_TRUE(ffprobe.waitForFinished(30000)) << "ffprobe did not end within 30 s";
  return ffprobe.readAllStandardOutput().trimmed().toStdString();
}

double distance(QPointF a, QPointF b) {
  return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// googletest builds a new fixture for each test, so folders, settings and recorded messages do not
// carry over from one to the next.
class PhotoMorphRender : public ::testing::Test {
protected:
  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running without folders.
    ASSERT_TRUE(input.isValid() && output.isValid());
    ffmpeg = TestMedia::toolPath(QStringLiteral("ffmpeg"));
    ffprobe = TestMedia::toolPath(QStringLiteral("ffprobe"));
    settings.inputFolder = input.path();
    // The film and its report go to a folder of their own, apart from the photos that are read.
    settings.outputFile = outputPath();
    settings.renderMode = RenderMode::photoMorphing;
    settings.videoEncoder = VideoEncoder::x264;
  }
  void TearDown() override {
    // A failed render leaves its working folder where it is; the tests tidy up after it.
    const QString working = context.temporaryDirectory();
    // A working folder inside the output folder goes with it, so one elsewhere is removed by hand.
    // The check for an empty path is essential: QDir takes an empty path as the current directory,
    // and that would be deleted.
    if (!working.isEmpty() && !working.startsWith(output.path())) {
      QDir(working).removeRecursively();
    }
  }
  QString inputPath(const QString &name) const { return QDir(input.path()).filePath(name); }
  QString outputPath() const { return QDir(output.path()).filePath(QStringLiteral("morph.mp4")); }
  // The report lies beside the film and carries its base name with a different ending.
  QString reportPath() const {
    return QDir(output.path()).filePath(QStringLiteral("morph.miravel-report.txt"));
  }
  RenderOutcome render() { return renderPhotoMorph(context, settings, ffmpeg, ffprobe); }

  QTemporaryDir input;
  QTemporaryDir output;
  QString ffmpeg;
  QString ffprobe;
  RenderSettings settings;
  RecordingJobContext context;
};

} // namespace

TEST_F(PhotoMorphRender, ThreeFacePhotosBecomeAnAlignedMorph) {
  // The three faces differ in place and size, and the third is mirrored as well. Alignment has to
  // bring them together, since equal positions can't come from the input.
  faceVariant(inputPath("a.png"), {800, 600}, {50, 40, 512, 512}, false);
  faceVariant(inputPath("b.png"), {1000, 900}, {300, 60, 768, 768}, false);
  faceVariant(inputPath("c.jpg"), {700, 700}, {150, 120, 420, 420}, true);
  settings.fps = 30;
  settings.targetClipLength = 2;
  // Needed here because the test reads single frames from the working folder after the render.
  settings.keepIntermediateClips = true;

  const RenderOutcome outcome = render();

  EXPECT_EQ(outcome.outputFilePath, outputPath());
  const QString working = context.temporaryDirectory();
  EXPECT_EQ(outcome.project.cacheDirectoryPath, working);
  // With intermediate files kept, the working folder sits directly in the output folder.
  EXPECT_EQ(QFileInfo(working).absolutePath(), output.path());
  EXPECT_EQ(outcome.project.targetWidth, 1920);
  EXPECT_EQ(outcome.project.targetHeight, 1080);
  EXPECT_TRUE(outcome.project.clips.empty());

  // Probing gets its own context, so that it adds nothing to the messages and progress checked
  // further down.
  RecordingJobContext probing;
  const MediaFacts film = probeMedia(probing, ffprobe, outputPath());
  // 30 fps for 2 s are 60 frames per transition; two transitions and the last image make 121
  // frames, or about 4.03 s. The tolerance of 0.05 s is one and a half frames.
  EXPECT_NEAR(film.durationSeconds, 121.0 / 30, 0.05);
  ASSERT_TRUE(film.video);
  EXPECT_EQ(film.video->storedSize, (VideoDimensions{1920, 1080}));

  const QDir frames(QDir(working).filePath(QStringLiteral("morph_frames")));
  EXPECT_EQ(frames.entryList(QDir::Files).size(), 121);
  // The first frame of each transition shows its image unblended; the last shows the last image.
  std::vector<EyeCentres> eyes;
  // Frame 61 is the first of the second transition, right after the 60 frames of the first.
  for (const std::int64_t frame : {1, 61, 121}) {
    const QImage image =
        QImageReader(frames.filePath(PhotoMorphRenderer::morphFrameFileName(frame))).read();
    ASSERT_EQ(image.size(), QSize(1920, 1080));
    const std::optional<EyeCentres> found = eyeCentres(image);
    // ASSERT, because the comparisons below index eyes[0] to eyes[2] and need the three entries.
    ASSERT_TRUE(found) << "no face with both eyes in frame " << frame;
    eyes.push_back(*found);
  }
  // The moved and the scaled photo put each eye on the very same place.
  EXPECT_LT(distance(eyes[1].left, eyes[0].left), 3.0);
  EXPECT_LT(distance(eyes[1].right, eyes[0].right), 3.0);
  // The mirrored face is tilted the other way, which raises one eye and lowers the other by a few
  // pixels; the point between the eyes and their spacing stay put.
  const auto between = [](const EyeCentres &e) { return (e.left + e.right) / 2; };
  const auto spacing = [](const EyeCentres &e) { return distance(e.left, e.right); };
  // Twice the tolerance used for the eyes of the second photo, as a mirrored face does not match
  // exactly.
  EXPECT_LT(distance(between(eyes[2]), between(eyes[0])), 6.0);
  EXPECT_NEAR(spacing(eyes[2]), spacing(eyes[0]), 3.0);

  const QStringList messages = context.messages();
  const QStringList expectedInOrder{
      "Foto-Morphing: Temporärer Ordner " + working,
      "Foto-Morphing: 3 Bild(er) im Input-Ordner gefunden.",
      "Foto-Morphing: 3 Standbild(er) bereit.",
      "Foto-Morphing Analyse 1/3: a.png",
      "Foto-Morphing Analyse 2/3: b.png",
      "Foto-Morphing Analyse 3/3: c.jpg",
      "Foto-Morphing: 121 Frame(s) erzeugt.",
      "Render-Protokoll: " + reportPath(),
  };
  qsizetype position = 0;
  for (const QString &line : expectedInOrder) {
    // Searches from the last hit onwards, so other messages may lie between the expected ones. A
    // line that is missing or came too early gives -1, which is below position.
    const qsizetype found = messages.indexOf(line, position);
    EXPECT_GE(found, position) << "missing or out of order: " << line.toStdString();
    // Keeps the old position after a miss, so the remaining lines are still checked properly.
    position = std::max(position, found);
  }

  const std::vector<double> progress = context.progressValues();
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // The analysis fills the first quarter of the scale, a third of it per photo: 0.25 / 3 after the
  // first and 0.25 after the last.
  EXPECT_NEAR(progress.front(), 0.25 / 3, 1e-9);
  EXPECT_NE(std::find(progress.begin(), progress.end(), 0.25), progress.end());
  // The frames take the bar from 0.25 to 0.8, which is the last value before the one for encoding,
  // 0.95.
  EXPECT_NEAR(progress[progress.size() - 2], 0.8, 1e-9);
  EXPECT_DOUBLE_EQ(progress.back(), 0.95);
  const QStringList texts = context.progressTexts();
  EXPECT_TRUE(texts.contains("Bildanalyse 3 von 3"));
  EXPECT_TRUE(texts.contains("Morph-Frame 121 von 121"));
  EXPECT_EQ(texts.last(), "Kodieren");

  const QStringList report = readText(reportPath()).split(QLatin1Char('\n'));
  // Guards the fixed line numbers below: a shorter report stops the test here instead of reading
  // past the end of the list.
  ASSERT_GT(report.size(), 18);
  EXPECT_EQ(report[0], "Miravel Foto-Morphing Protokoll");
  EXPECT_EQ(report[4], "Modus: Foto-Morphing");
  EXPECT_EQ(report[5], "Input-Bilder: 3");
  EXPECT_EQ(report[6], "Frames: 121");
  EXPECT_EQ(report[7], "Zielauflösung: 1920x1080");
  EXPECT_EQ(report[9], "Morph-Dauer pro Übergang: 2.0s");
  EXPECT_EQ(report.mid(12, 4),
            (QStringList{"Bild-Reihenfolge:", "001. a.png", "002. b.png", "003. c.jpg"}));
}

TEST_F(PhotoMorphRender, OneImageIsNotEnough) {
  faceVariant(inputPath("only.png"), {640, 480}, {64, 0, 480, 480}, false);
  // A video beside a single photo does not make up the number: this pair is refused, while the two
  // videos without a photo in the next test are enough.
  TestMedia::makeVideo(inputPath("clip.mp4"), 1);
  try {
    render();
    FAIL() << "a morph of one image was rendered";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error.kind(), VideoProcessingError::Kind::invalidSettings);
    EXPECT_EQ(error.description(), QStringLiteral("Für Foto-Morphing braucht Miravel mindestens "
                                                  "zwei Bilder oder Videos im Input-Ordner."));
  }
  // The refusal has to come before anything is written to the output path.
  EXPECT_FALSE(QFile::exists(outputPath()));
}

TEST_F(PhotoMorphRender, VideosWithoutFacesGiveStillsFittedWhole) {
  TestMedia::makeVideo(inputPath("a.mp4"), 1);
  TestMedia::makeVideo(inputPath("b.mp4"), 1, 120, 160);
  settings.outputFormat = OutputFormat::portrait1080x1920;
  // 20 fps for 0.1 s are 2 frames, the minimum for a transition; with the last image that makes
  // the 3 frames expected below.
  settings.fps = 20;
  settings.targetClipLength = 0.1;
  // This ffmpeg has no hardware encoder: the render goes on with libx264.
  settings.videoEncoder = VideoEncoder::videoToolbox;

  render();

  RecordingJobContext probing;
  EXPECT_EQ(probeMedia(probing, ffprobe, outputPath()).video->storedSize,
            (VideoDimensions{1080, 1920}));
  const QStringList messages = context.messages();
  // The stills taken from the videos appear under their own names, not those of the videos, with a
  // note that no face was found.
  EXPECT_TRUE(
      messages.contains("Foto-Morphing Analyse 1/2: still_0001.png (Fallback ohne Gesicht)"));
  EXPECT_TRUE(
      messages.contains("Foto-Morphing Analyse 2/2: still_0002.png (Fallback ohne Gesicht)"));
  EXPECT_TRUE(messages.contains("Foto-Morphing: 3 Frame(s) erzeugt."));
  // Compares just the beginning of the hint, so the test does not depend on the rest of its
  // wording.
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const QString &line) {
    return line.startsWith("Hinweis: Der Hardware-Encoder h264_videotoolbox");
  }));
  // Without intermediate files kept, nothing of the working folder remains.
  EXPECT_FALSE(QFileInfo::exists(context.temporaryDirectory()));
  const QString report = readText(reportPath());
  EXPECT_TRUE(report.contains("\nZielauflösung: 1080x1920\n"));
  // The line breaks on both sides make sure that whole lines match, in this order and directly
  // below each other.
  EXPECT_TRUE(report.contains("\n001. still_0001.png\n002. still_0002.png\n"));
}

TEST_F(PhotoMorphRender, TheFilmIsBt709InTvRangeLikeTheVideoFilms) {
  // A saturated colour shows whether the numbers match the tags: this red encoded with BT.601's
  // matrix and read with BT.709's loses 14 in red and green.
  const QColor colour(200, 60, 40);
  // Two identical plain pictures keep the colour the same through the transition, so a deviation
  // must come from the conversion. At 16:9 they also have the shape of the film.
  for (const char *name : {"a.png", "b.png"}) {
    QImage photo(320, 180, QImage::Format_RGB32);
    photo.fill(colour);
    ASSERT_TRUE(photo.save(inputPath(name)));
  }
  settings.fps = 20;
  settings.targetClipLength = 0.1;

  render();

  // Checks the labels alone. Whether the pixels agree with them is a separate question, answered
  // by the colour read back below.
  EXPECT_EQ(colourTags(outputPath()),
            "color_range=tv|color_space=bt709|color_transfer=bt709|color_primaries=bt709");
  // Read as the tags say; this ffmpeg's own conversion to RGB would take BT.601.
  const std::array<int, 3> shown =
      PictureSamples::firstFrame(
          outputPath(), 16, 9, "scale=in_color_matrix=bt709:in_range=tv:out_range=pc,format=rgb24")
          .at(8, 4);
  // The tolerance of 4 absorbs rounding and compression, yet is well below the loss of 14 that the
  // wrong matrix would cause in red and green.
  EXPECT_NEAR(shown[0], colour.red(), 4);
  EXPECT_NEAR(shown[1], colour.green(), 4);
  EXPECT_NEAR(shown[2], colour.blue(), 4);
}

TEST(PhotoMorphEncoding, ArgumentsReadTheNumberedFramesLiterally) {
  RenderSettings settings;
  settings.videoEncoder = VideoEncoder::x264;
  // This preset turns up in the arguments as "medium" for libx264; crf and fps are passed on as
  // plain numbers.
  settings.encodingPreset = EncodingPreset::small;
  settings.crf = 20;
  settings.fps = 25;
  // Compares the whole list, since ffmpeg takes options placed before -i for the input and those
  // after it for the output. The scale filter converts the pixels to BT.709 in TV range, while the
  // four colour options merely label the stream, so both are needed. The output path has to come
  // last.
  EXPECT_EQ(imageSequenceArguments("/tmp/work/morph_frames", "/out/film.mp4", settings),
            (QStringList{"-y",
                         "-nostdin",
                         "-framerate",
                         "25",
                         "-i",
                         "/tmp/work/morph_frames/frame_%06d.png",
                         "-c:v",
                         "libx264",
                         "-preset",
                         "medium",
                         "-crf",
                         "20",
                         "-pix_fmt",
                         "yuv420p",
                         "-vf",
                         "scale=out_color_matrix=bt709:out_range=tv",
                         "-color_primaries",
                         "bt709",
                         "-color_trc",
                         "bt709",
                         "-colorspace",
                         "bt709",
                         "-color_range",
                         "tv",
                         "-pix_fmt",
                         "yuv420p",
                         "-movflags",
                         "+faststart",
                         "/out/film.mp4"}));
  // A percent sign of the folder must not be read as part of the frame number pattern.
  EXPECT_EQ(imageSequenceArguments("/home/u/100% Baby/morph_frames", "/o.mp4", settings)[5],
            "/home/u/100%% Baby/morph_frames/frame_%06d.png");
}

TEST(PhotoMorphEncoding, EncodesFramesInAFolderWithAPercentSign) {
  QTemporaryDir root;
  const QDir frames(QDir(root.path()).filePath(QStringLiteral("100% Baby")));
  // mkpath(".") creates the folder that the QDir itself points to.
  ASSERT_TRUE(frames.mkpath(QStringLiteral(".")));
  QImage frame(64, 48, QImage::Format_RGB32);
  frame.fill(Qt::darkCyan);
  for (std::int64_t number = 1; number <= 3; ++number) {
    // Named by the same function as real frames, so the names have to fit the frame_%06d.png
    // pattern given to ffmpeg.
    ASSERT_TRUE(frame.save(frames.filePath(PhotoMorphRenderer::morphFrameFileName(number))));
  }
  RenderSettings settings;
  settings.videoEncoder = VideoEncoder::x264;
  settings.fps = 30;
  RecordingJobContext context;
  const QString output = QDir(root.path()).filePath(QStringLiteral("film.mp4"));
  encodeImageSequence(context, frames.path(), output, settings,
                      TestMedia::toolPath(QStringLiteral("ffmpeg")));
  // 3 frames at 30 fps last 0.1 s. One frame is about 0.033 s, so with a tolerance of 0.02 a
  // missing or extra frame would be noticed.
  EXPECT_NEAR(
      probeMedia(context, TestMedia::toolPath(QStringLiteral("ffprobe")), output).durationSeconds,
      0.1, 0.02);
}

// A script stands in for ffmpeg. Its empty loop over the arguments leaves the last one in the
// variable, which is the output path it was given; it writes some text there and exits with 1. The
// earlier film must survive this.
TEST(PhotoMorphEncoding, AFailedEncodingKeepsTheEarlierOutput) {
  QTemporaryDir root;
  const QString output = QDir(root.path()).filePath(QStringLiteral("film.mp4"));
  QFile earlier(output);
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  earlier.write("the film of last week");
  earlier.close();
  // Writes half a file where it is told to, then fails.
  const QString ffmpeg = TestMedia::writeScript(
      QDir(root.path()).filePath(QStringLiteral("ffmpeg")),
      QStringLiteral("for last; do :; done\necho partial > \"$last\"\necho 'Conversion failed!'\n"
                     "exit 1"));
  RenderSettings settings;
  settings.videoEncoder = VideoEncoder::x264;
  RecordingJobContext context;
  try {
    // The frames folder holds no frames, which does not matter here because the script does not
    // read any.
    encodeImageSequence(context, root.path(), output, settings, ffmpeg);
    FAIL() << "a failed encoding passed";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error.kind(), VideoProcessingError::Kind::ffmpegFailed);
    EXPECT_EQ(error.first(), QStringLiteral("Foto-Morphing kodieren"));
  }
  EXPECT_EQ(readText(output), QStringLiteral("the film of last week"));
  // Two files may remain, the old film and the script. Hidden ones are counted too, so a partial
  // film left under a dot name would show.
  EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}
