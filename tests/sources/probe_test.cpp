#include "sources/MediaProbe.h"
#include "tools/VideoProcessingError.h"

#include "support/BlockingStandIn.h"
#include "support/RecordingJobContext.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace {

QString ffprobe() {
  return TestMedia::toolPath(QStringLiteral("ffprobe"));
}

// Only a VideoProcessingError is caught and returned as a copy; any other exception travels on to
// the test framework and fails the test there.
VideoProcessingError probeError(const std::function<void()> &probe) {
  try {
    probe();
  } catch (const VideoProcessingError &error) {
    return error;
  }
  // ADD_FAILURE records the failure but does not leave the function, so a value must still be
  // returned. Even a test that expects cancelled() fails when the probe succeeds, because the
  // failure is already recorded.
  ADD_FAILURE() << "the probe did not fail";
  return VideoProcessingError::cancelled();
}

void writeFile(const QString &path, const QByteArray &content) {
  QFile file(path);
  // A fatal assertion may only stand in a function returning void, and it leaves just this helper:
  // the calling test goes on with the failure recorded.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

} // namespace

TEST(ProbeOutput, ReadsADurationOnlyFromOneWholePositiveNumber) {
  struct Case {
    const char *output;
    std::optional<double> seconds;
  };
  // White space around the number and an exponent are accepted ("1e1" is 10). Zero, a negative or
  // non-finite number, a decimal comma, a unit or a second number give no duration.
  const std::vector<Case> cases{
      {"12.345600\n", 12.3456},     {"  3.5 \r\n", 3.5},    {"1e1", 10.0},
      {"N/A\n", std::nullopt},      {"", std::nullopt},     {"\n", std::nullopt},
      {"0.000000\n", std::nullopt}, {"-1.5", std::nullopt}, {"inf", std::nullopt},
      {"nan", std::nullopt},        {"12,5", std::nullopt}, {"1.0\n2.0\n", std::nullopt},
      {"12.3 s", std::nullopt},
  };
  for (const Case &testCase : cases) {
    // Names the case in a failure message; the line alone would be the same for the whole table.
    SCOPED_TRACE(testCase.output);
    // Comparing doubles exactly works here: "12.345600" and the literal 12.3456 round to the same
    // value. An empty optional equals only an empty one.
    EXPECT_EQ(parseDurationOutput(QString::fromUtf8(testCase.output)), testCase.seconds);
  }
}

// `streams` is a comma-separated list of JSON objects and `format` is bare members without their
// braces, so empty text gives an empty array or object. Both go in through one arg call, so a "%2"
// inside the first text would not be replaced.
QString probeAnswer(const char *streams, const char *format) {
  return QStringLiteral("{\"streams\": [%1], \"format\": {%2}}")
      .arg(QString::fromUtf8(streams), QString::fromUtf8(format));
}

TEST(ProbeOutput, ReadsTheFactsOfTheFirstPictureAndSoundStreams) {
  struct Case {
    const char *name;
    QString output;
    std::optional<MediaFacts> facts;
  };
  const char *oneSecond = "\"duration\": \"1.000000\"";
  MediaFacts plain;
  plain.durationSeconds = 1;
  // Pixels of 1:1 and empty colour names are what a stream that says nothing about them must give.
  plain.video = VideoStreamFacts{VideoDimensions{1920, 1080}, 1, 1, {}, {}, {}};

  // The picture's end counts from the file's start, not from zero: the stream starts at 0.75 and
  // the format at 0.25, so the picture begins at 0.5, lasts 0.5 and ends at 1.0.
  MediaFacts phone = plain;
  // The stream says 1919 x 1081; each side goes down to the next even number. The 64:45 pixel
  // shape is kept beside the size and not multiplied into it.
  phone.video = VideoStreamFacts{
      VideoDimensions{1918, 1080}, 64, 45, QStringLiteral("arib-std-b67"), QStringLiteral("bt2020"),
      QStringLiteral("bt2020nc")};
  // Its picture begins 0.5 s after the file's first sound and ends with the file.
  phone.video->endSeconds = 1.0;
  // The answer has two sound streams; the first one counts, not the later one with 8000 Hz and one
  // channel.
  phone.audio = AudioStreamFacts{48000, 6};
  phone.creationTimeTag = QStringLiteral("2019-03-12T18:04:55.000000Z");
  phone.quickTimeCreationDate = QStringLiteral("2019-03-12T19:04:55+0100");

  // The stored size stays 1920 x 1080 and the turn is kept separately. In the answer the first
  // side data entry has no rotation, so the search must go on to the second.
  MediaFacts portrait = plain;
  portrait.video->rotationDegrees = -90;

  // The answer also holds a 600 x 600 video stream marked as an attached picture, and the empty
  // `video` here demands that it is passed over.
  MediaFacts soundOnly;
  soundOnly.durationSeconds = 1;
  soundOnly.audio = AudioStreamFacts{44100, 1};

  // A usable duration is required: without one the result is empty even when the streams are
  // complete. Text before and after the JSON object is skipped, since ffprobe's messages can
  // surround it, but an object that is cut off gives nothing.
  const std::vector<Case> cases{
      {"plain",
       probeAnswer("{\"codec_type\": \"video\", \"width\": 1920, \"height\": 1080}", oneSecond),
       plain},
      {"phone with HDR, anamorphic pixels, 5.1 sound and dates",
       probeAnswer("{\"codec_type\": \"video\", \"width\": 1919, \"height\": 1081, "
                   "\"sample_aspect_ratio\": \"64:45\", \"color_transfer\": \"arib-std-b67\", "
                   "\"color_primaries\": \"bt2020\", \"color_space\": \"bt2020nc\", "
                   "\"start_time\": \"0.750000\", \"duration\": \"0.500000\"}, "
                   "{\"codec_type\": \"audio\", \"sample_rate\": \"48000\", \"channels\": 6}, "
                   "{\"codec_type\": \"audio\", \"sample_rate\": \"8000\", \"channels\": 1}",
                   "\"duration\": \"1.000000\", \"start_time\": \"0.250000\", "
                   "\"tags\": {\"creation_time\": "
                   "\"2019-03-12T18:04:55.000000Z\", \"com.apple.quicktime.creationdate\": "
                   "\"2019-03-12T19:04:55+0100\"}"),
       phone},
      {"portrait phone clip: the display matrix's rotation",
       probeAnswer("{\"codec_type\": \"video\", \"width\": 1920, \"height\": 1080, "
                   "\"side_data_list\": [{\"side_data_type\": \"Display Matrix\"}, "
                   "{\"rotation\": -90}]}",
                   oneSecond),
       portrait},
      {"cover art is no picture stream",
       probeAnswer("{\"codec_type\": \"audio\", \"sample_rate\": \"44100\", \"channels\": 1}, "
                   "{\"codec_type\": \"video\", \"width\": 600, \"height\": 600, "
                   "\"disposition\": {\"attached_pic\": 1}}",
                   oneSecond),
       soundOnly},
      {"unusable aspect ratio means square pixels",
       probeAnswer("{\"codec_type\": \"video\", \"width\": 1920, \"height\": 1080, "
                   "\"sample_aspect_ratio\": \"0:1\"}",
                   oneSecond),
       plain},
      {"error lines around the object",
       QStringLiteral("[mov,mp4 @ 0x1] stream 1, missing mandatory atoms\n") +
           probeAnswer("{\"codec_type\": \"video\", \"width\": 1920, \"height\": 1080}",
                       oneSecond) +
           QStringLiteral("\n[h264 @ 0x2] late warning\n"),
       plain},
      {"no duration", probeAnswer("{\"codec_type\": \"video\", \"width\": 2, \"height\": 2}", ""),
       std::nullopt},
      {"duration N/A", probeAnswer("", "\"duration\": \"N/A\""), std::nullopt},
      {"no JSON", QStringLiteral("Invalid data found when processing input\n"), std::nullopt},
      {"cut-off JSON", QStringLiteral("{\"format\": {\"duration\": \"1.0\""), std::nullopt},
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    EXPECT_EQ(parseMediaFacts(testCase.output), testCase.facts);
  }
}

// The folder is deleted with its contents when the test ends. path() only builds a name inside it
// and creates nothing.
class MediaProbeTest : public ::testing::Test {
protected:
  QString path(const QString &name) const { return folder_.filePath(name); }

  QTemporaryDir folder_;
  RecordingJobContext context_;
};

TEST_F(MediaProbeTest, MeasuresAnOrdinaryClip) {
  const QString clip = TestMedia::makeVideo(path(QStringLiteral("clip.mp4")), 1.0, 160, 120);
  const MediaFacts facts = probeMedia(context_, ffprobe(), clip);
  // The length of a real clip depends on whole frames and the container's time units, hence a
  // tolerance instead of equality.
  EXPECT_NEAR(facts.durationSeconds, 1.0, 0.05);
  // Fatal, because the next line reads through the optional.
  ASSERT_TRUE(facts.video);
  EXPECT_EQ(facts.video->storedSize, (VideoDimensions{160, 120}));
  // A probe that succeeds leaves nothing in the job's log.
  EXPECT_TRUE(context_.logs().isEmpty());
}

TEST_F(MediaProbeTest, MakesAnOddStoredSizeEven) {
  // libx264 with 4:2:0 cannot store odd sizes; FFV1 in Matroska can.
  TestMedia::runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc=size=161x121:rate=10:duration=1"),
                        QStringLiteral("-c:v"), QStringLiteral("ffv1"),
                        path(QStringLiteral("odd.mkv"))});
  // 161 x 121 must come back as 160 x 120, the same rounding as in the parser test but with a size
  // that ffprobe itself reports.
  const MediaFacts facts = probeMedia(context_, ffprobe(), path(QStringLiteral("odd.mkv")));
  ASSERT_TRUE(facts.video);
  EXPECT_EQ(facts.video->storedSize, (VideoDimensions{160, 120}));
}

TEST_F(MediaProbeTest, MeasuresTheStoredSizeAndTheRotationOfARotatedClip) {
  const QString upright = TestMedia::makeVideo(path(QStringLiteral("upright.mp4")), 1.0, 160, 120);
  const QString rotated = path(QStringLiteral("rotated.mp4"));
  // The stream copy leaves the 160 x 120 pixels alone and changes only how they are shown. So the
  // stored size must stay the same, while displayedSize swaps the sides to 120 x 160.
  TestMedia::runFFmpeg({QStringLiteral("-i"), upright, QStringLiteral("-c"), QStringLiteral("copy"),
                        QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), rotated});
  const MediaFacts facts = probeMedia(context_, ffprobe(), rotated);
  ASSERT_TRUE(facts.video);
  EXPECT_EQ(facts.video->storedSize, (VideoDimensions{160, 120}));
  EXPECT_EQ(facts.video->rotationDegrees, 90);
  EXPECT_EQ(displayedSize(*facts.video), (VideoDimensions{120, 160}));
}

TEST_F(MediaProbeTest, AudioOnlyFileHasADurationButNoPictureStream) {
  const QString audio = path(QStringLiteral("audio.m4a"));
  TestMedia::runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:duration=1"), QStringLiteral("-c:a"),
                        QStringLiteral("aac"), QStringLiteral("-ar"), QStringLiteral("22050"),
                        audio});
  const MediaFacts facts = probeMedia(context_, ffprobe(), audio);
  // Wider than for video: AAC stores blocks of 1024 samples, about 0.046 s each at 22050 Hz, so
  // the length can be off by more than a rounding error.
  EXPECT_NEAR(facts.durationSeconds, 1.0, 0.1);
  EXPECT_FALSE(facts.video);
  EXPECT_EQ(facts.audio, (AudioStreamFacts{22050, 1}));
}

TEST_F(MediaProbeTest, FilesThatAreNoVideoFailWithFFprobesReason) {
  const QString clip = TestMedia::makeVideo(path(QStringLiteral("whole.mp4")), 1.0, 160, 120);
  QFile whole(clip);
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  // The first third of a valid clip begins like a real video, unlike the text file and the file
  // without bytes.
  writeFile(path(QStringLiteral("truncated.mp4")), whole.read(whole.size() / 3));
  writeFile(path(QStringLiteral("text.mp4")), "Das ist kein Video.\n");
  writeFile(path(QStringLiteral("empty.mp4")), {});

  for (const char *name : {"truncated.mp4", "text.mp4", "empty.mp4"}) {
    SCOPED_TRACE(name);
    const QString file = path(QString::fromUtf8(name));
    {
      const VideoProcessingError error = probeError([&] { probeMedia(context_, ffprobe(), file); });
      EXPECT_EQ(error.kind(), VideoProcessingError::Kind::ffprobeFailed);
      // The error carries the full path, while its description, checked next, names only the file.
      EXPECT_EQ(error.first(), file);
      EXPECT_TRUE(error.description().startsWith(
          QStringLiteral("Die Dauer von %1 konnte nicht gelesen werden.\n")
              .arg(QString::fromUtf8(name))))
          << error.description().toStdString();
      // ffprobe's own words must follow the first line, which says only that reading failed and
      // not why.
      EXPECT_TRUE(error.description().contains(QStringLiteral("Invalid data")))
          << error.description().toStdString();
    }
  }
}

TEST_F(MediaProbeTest, OddFileNamesAreProbedAsFilesNeverAsOptions) {
  const QString source = TestMedia::makeVideo(path(QStringLiteral("source.mp4")), 1.0, 160, 120);
  // The names cover leading dashes, spaces, both kinds of quotes, umlauts, a character outside the
  // 16-bit range and a colon, which ffprobe would take as the end of a protocol name in "a:b.mp4".
  const QStringList names{QStringLiteral("-i.mp4"),
                          QStringLiteral("-version"),
                          QStringLiteral("mit Leer zeichen.mp4"),
                          QStringLiteral("\"zitiert\" 'so'.mp4"),
                          QStringLiteral("Größe äöü ß.mp4"),
                          QStringLiteral("Baby 👶 01.mp4"),
                          QStringLiteral("a:b.mp4")};
  const QString previous = QDir::currentPath();
  // Relative names are looked up in the working directory, so the loop needs it to be the test's
  // folder. It belongs to the whole process, which is why the previous one is kept.
  ASSERT_TRUE(QDir::setCurrent(folder_.path()));
  for (const QString &name : names) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(QFile::copy(source, path(name)));
    // Relative on purpose: a bare "-i.mp4" would be read by ffprobe as an option.
    EXPECT_NEAR(probeMedia(context_, ffprobe(), name).durationSeconds, 1.0, 0.05);
  }
  // The fixture is about to delete the folder, and the process must not still be working in it.
  QDir::setCurrent(previous);
}

TEST_F(MediaProbeTest, RunsFFprobeOnceWithTheDocumentedArgumentsAndJudgesItsExitStatus) {
  const QString arguments = path(QStringLiteral("arguments"));
  // The script writes each argument on its own line and appends with ">>", so a second run would
  // add lines and break the comparison below. Its answer is fixed and does not depend on the
  // arguments.
  const QString fake = TestMedia::writeScript(
      path(QStringLiteral("ffprobe")),
      QStringLiteral("printf '%s\\n' \"$@\" >> '%1'\n"
                     "echo '{\"streams\": [{\"codec_type\": \"video\", \"width\": 640, "
                     "\"height\": 480}], \"format\": {\"duration\": \"7.25\"}}'")
          .arg(arguments));
  // This file is never created: the scripts answer without opening it.
  const QString file = path(QStringLiteral("any.mov"));

  const MediaFacts facts = probeMedia(context_, fake, file);
  // 7.25 is exact in binary, so no tolerance is needed.
  EXPECT_EQ(facts.durationSeconds, 7.25);
  EXPECT_EQ(facts.video->storedSize, (VideoDimensions{640, 480}));
  QFile recorded(arguments);
  ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
  // Comparing the whole list fixes the order too and shows that the path is handed over unchanged
  // as the last argument.
  EXPECT_EQ(
      QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
      (QStringList{
          QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
          QStringLiteral(
              "format=duration,start_time:format_tags:stream=codec_type,"
              "width,height,start_time,duration,sample_aspect_ratio,color_transfer,color_primaries,"
              "color_space,sample_rate,channels:stream_disposition="
              "attached_pic:stream_side_data=rotation"),
          QStringLiteral("-of"), QStringLiteral("json"), file}));

  // With exit status 1 the text the script printed becomes the error's reason, final newline
  // included.
  const QString failing = TestMedia::writeScript(
      path(QStringLiteral("failing-ffprobe")), QStringLiteral("echo 'Permission denied'\nexit 1"));
  EXPECT_EQ(probeError([&] { probeMedia(context_, failing, file); }),
            VideoProcessingError::ffprobeFailed(file, QStringLiteral("Permission denied\n")));
  // Exit status 0 is not enough: an answer without readable facts is the same kind of failure,
  // with that answer as the reason.
  const QString garbled =
      TestMedia::writeScript(path(QStringLiteral("garbled-ffprobe")), QStringLiteral("echo 'N/A'"));
  EXPECT_EQ(probeError([&] { probeMedia(context_, garbled, file); }),
            VideoProcessingError::ffprobeFailed(file, QStringLiteral("N/A\n")));
}

TEST_F(MediaProbeTest, ACancelledJobStartsNoProbe) {
  context_.cancel();
  // The file does not exist, so a probe that ran after all would end as ffprobeFailed instead of
  // cancelled.
  EXPECT_EQ(probeError([&] { probeMedia(context_, ffprobe(), path(QStringLiteral("x.mp4"))); }),
            VideoProcessingError::cancelled());
}

// A process ended by the cancel has also failed to answer, so the cancel must win over
// ffprobeFailed.
TEST_F(MediaProbeTest, AProbeStoppedByTheCancelIsACancellationNeverAnUnreadableFile) {
  const BlockingStandIn standIn(folder_.path(), QStringLiteral("ffprobe"),
                                QStringLiteral("new.mp4"));
  std::thread stop([&] {
    if (standIn.waitUntilBlocked()) {
      context_.cancel();
    }
  });
  const VideoProcessingError error =
      probeError([&] { probeMedia(context_, standIn.path(), path(QStringLiteral("new.mp4"))); });
  stop.join();
  EXPECT_EQ(error, VideoProcessingError::cancelled());
}
