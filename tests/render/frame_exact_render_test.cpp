/*
 * Renders short sources made by ffmpeg through runJob and measures the kept clips and the finished
 * film with ffprobe. Each check compares counted picture packets and stream times with the frame
 * plan at 30 fps, so a clip that is one frame short shows up even where its duration looks right.
 * The fixture holds the folders and the settings. The first test reuses them for a table of source
 * rates, joins and sounds and must therefore clear the folders between cases, while the second
 * renders a source whose picture ends too early.
 */
#include "pipeline/ProjectFile.h"
#include "render/JobEntry.h"

#include "support/RecordingJobContext.h"
#include "support/TestApplication.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// What ffprobe counts and states of a file's first picture and sound streams.
struct StreamFacts {
  // A value that ffprobe leaves out stays 0 here, so a zero may mean "not stated" as well as a
  // true zero.
  double startSeconds = 0;
  double durationSeconds = 0;
  int packets = 0;
  double endSeconds() const { return startSeconds + durationSeconds; }
};

// An empty optional means the file has no stream of that kind. The duration beside them is the
// container's, which is stated apart from those of the streams.
struct FileFacts {
  std::optional<StreamFacts> picture;
  std::optional<StreamFacts> sound;
  double durationSeconds = 0;
};

// ffprobe's JSON writes times as strings such as "1.200000", hence the way through toString(). A
// missing key gives an empty string and so 0.
double number(const QJsonObject &object, const char *key) {
  return object.value(QLatin1String(key)).toString().toDouble();
}

FileFacts fileFacts(const QString &path) {
  QProcess probe;
  // With -count_packets ffprobe reads the file through and counts what is there, instead of
  // relying on a frame count in the header. The encoded picture has one packet per frame, so
  // packets can be compared with planned frames.
  probe.start(TestMedia::toolPath(QStringLiteral("ffprobe")),
              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
               QStringLiteral("-show_entries"),
               QStringLiteral("stream=codec_type,start_time,duration,nb_read_packets:format="
                              "duration"),
               QStringLiteral("-of"), QStringLiteral("json"), path});
  // However long a loaded machine takes: the child ends, and the test's own timeout guards it.
  probe.waitForFinished(-1);
  // If ffprobe fails and prints nothing, the root is an empty object: the facts then have neither
  // picture nor sound, which the tests' assertions on the picture catch.
  const QJsonObject root = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
  FileFacts facts;
  facts.durationSeconds = number(root.value(QStringLiteral("format")).toObject(), "duration");
  for (const QJsonValue &value : root.value(QStringLiteral("streams")).toArray()) {
    const QJsonObject stream = value.toObject();
    const StreamFacts read{number(stream, "start_time"), number(stream, "duration"),
                           stream.value(QStringLiteral("nb_read_packets")).toString().toInt()};
    const QString type = stream.value(QStringLiteral("codec_type")).toString();
    // Only the first stream of each kind is kept; later ones do not overwrite it.
    if (type == QLatin1String("video") && !facts.picture) {
      facts.picture = read;
    } else if (type == QLatin1String("audio") && !facts.sound) {
      facts.sound = read;
    }
  }
  return facts;
}

enum class Join { concat, crossfade };
// The order matters: operator<< uses the value as an index into its list of texts, so a new entry
// needs its text at the same place.
enum class Sound { removed, kept, longerThanPicture, shorterThanPicture };

struct Case {
  // ffmpeg's rate of the source ("30000/1001"), or "vfr": 0.6 s at 24 fps, then 0.6 s at 30 fps.
  const char *rate;
  Join join;
  Sound sound;
  // Cut, stabilised and then normalised instead of normalised straight from the source.
  bool stabilised = false;
};

// Names the case in SCOPED_TRACE, so that a failed check deep in the loop tells which row of the
// table it belongs to.
std::ostream &operator<<(std::ostream &stream, const Case &c) {
  const char *sounds[] = {"sound removed", "sound kept", "sound longer than the picture",
                          "sound shorter than the picture"};
  return stream << c.rate << " fps, " << (c.join == Join::concat ? "concat" : "crossfades") << ", "
                << sounds[int(c.sound)] << (c.stabilised ? ", stabilised" : "");
}

constexpr double pictureSeconds = 1.2;

// A 160x90 source of 1.2 s of picture at `c.rate`, with a tone as long as the case asks for.
void makeSource(const QString &path, const Case &c) {
  QStringList arguments;
  const QString rate = QString::fromLatin1(c.rate);
  // The variable rate takes two picture inputs, which moves the tone from input 1 to input 2;
  // soundInput below has to follow this.
  if (rate == QLatin1String("vfr")) {
    arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
              << QStringLiteral("testsrc2=size=160x90:rate=24:duration=0.6") << QStringLiteral("-f")
              << QStringLiteral("lavfi") << QStringLiteral("-i")
              << QStringLiteral("testsrc2=size=160x90:rate=30:duration=0.6");
  } else {
    arguments
        << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
        << QStringLiteral("testsrc2=size=160x90:rate=%1:duration=%2").arg(rate).arg(pictureSeconds);
  }
  const int soundInput = rate == QLatin1String("vfr") ? 2 : 1;
  // 0.8 s is less than the 1 s clip, so wherever the segment starts the source cannot fill the
  // clip with sound, and yet the clip's sound is expected to last 1 s. 1.6 s runs 0.4 s past the
  // picture.
  const double soundSeconds = c.sound == Sound::longerThanPicture    ? 1.6
                              : c.sound == Sound::shorterThanPicture ? 0.8
                                                                     : pictureSeconds;
  if (c.sound != Sound::removed) {
    arguments
        << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
        << QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(soundSeconds);
  }
  // Both parts get the same millisecond time base before they are joined. The vfr mode then keeps
  // the uneven frame times; a constant output rate would even them out and the case would test
  // nothing new.
  if (rate == QLatin1String("vfr")) {
    arguments << QStringLiteral("-filter_complex")
              << QStringLiteral("[0:v]settb=1/1000[a];[1:v]settb=1/1000[b];[a][b]concat=n=2[v]")
              << QStringLiteral("-map") << QStringLiteral("[v]") << QStringLiteral("-fps_mode")
              << QStringLiteral("vfr");
  } else {
    arguments << QStringLiteral("-map") << QStringLiteral("0:v");
  }
  if (c.sound != Sound::removed) {
    arguments << QStringLiteral("-map") << QStringLiteral("%1:a").arg(soundInput)
              << QStringLiteral("-c:a") << QStringLiteral("aac");
  }
  arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
            << QStringLiteral("ultrafast") << path;
  TestMedia::runFFmpeg(arguments);
}

// GoogleTest builds a new fixture for each test, so tests do not share a folder. Cases looped over
// within one test do share it.
class FrameExactRenderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ensureCoreApplication();
    input = root.filePath(QStringLiteral("Videos"));
    QDir().mkpath(input);
    output = root.filePath(QStringLiteral("film.mp4"));
    settings.inputFolder = input;
    settings.outputFile = output;
    settings.videoEncoder = VideoEncoder::x264;
    settings.outputFormat = OutputFormat::keepOriginal;
    // One second at 30 fps gives the 30 frames per clip that the tests count on.
    settings.segmentLength = 1;
    settings.targetClipLength = 1;
    settings.fps = 30;
    // The clips must outlive the job, since the tests probe them through clipPath() after runJob
    // has returned.
    settings.keepIntermediateClips = true;
  }

  // Clip numbers start at 1 and are padded to four digits: clip 1 of film.mp4 is miravel-cache's
  // clip_0001.mp4 beside the film.
  QString clipPath(int number) const {
    return QDir(pathWithReplacedExtension(output, QStringLiteral("miravel-cache")))
        .filePath(QStringLiteral("clip_%1.mp4").arg(number, 4, 10, QLatin1Char('0')));
  }

  QTemporaryDir root;
  QString input;
  QString output;
  RenderSettings settings;
};

} // namespace

// Clips of 1 s at 30 fps cut from the middle of 1.2 s sources: 30 frames each whatever the
// source's rate, back to back 60 frames, with 0.4 s crossfades the second clip 18 frames after the
// first. A source rate that is not a multiple of the film's once cost a clip its last frame (89
// of 90), a concat film its length check, and a film with sound its picture's start (21 ms late).
TEST_F(FrameExactRenderTest, EveryClipHasItsPlannedFramesAndTheFilmItsPlannedLength) {
  const Case cases[] = {
      {"25", Join::concat, Sound::removed},
      {"30000/1001", Join::concat, Sound::removed},
      {"50", Join::crossfade, Sound::removed},
      {"24", Join::crossfade, Sound::kept},
      {"30", Join::concat, Sound::kept},
      {"vfr", Join::concat, Sound::kept},
      {"vfr", Join::crossfade, Sound::removed},
      {"24000/1001", Join::concat, Sound::longerThanPicture},
      {"60", Join::crossfade, Sound::longerThanPicture},
      {"25", Join::crossfade, Sound::shorterThanPicture},
      {"60000/1001", Join::concat, Sound::shorterThanPicture},
      {"30000/1001", Join::crossfade, Sound::kept},
      {"25", Join::concat, Sound::kept, true},
      {"24000/1001", Join::crossfade, Sound::longerThanPicture, true},
  };
  const int clipFrames = 30;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c);
    // Film, cache and sources of the case before must go: a leftover clip or film could otherwise
    // be measured in place of a new one, and QFile::copy below refuses to overwrite an existing
    // b.mp4.
    QDir(input).removeRecursively();
    QDir().mkpath(input);
    QFile::remove(output);
    QDir(pathWithReplacedExtension(output, QStringLiteral("miravel-cache"))).removeRecursively();
    makeSource(input + QStringLiteral("/a.mp4"), c);
    ASSERT_TRUE(QFile::copy(input + QStringLiteral("/a.mp4"), input + QStringLiteral("/b.mp4")));
    // At 30 fps a crossfade of 0.4 s is 12 frames, a whole number, so the expected film length
    // needs no rounding.
    settings.transitionLength = c.join == Join::crossfade ? 0.4 : 0;
    settings.removeAudio = c.sound == Sound::removed;
    settings.stabilizationEnabled = c.stabilised;
    settings.stabilizationMethod = StabilizationMethod::deshake;
    RecordingJobContext context;
    try {
      runJob(context, {JobKind::freshRender, settings, std::nullopt});
    } catch (const std::exception &error) {
      ADD_FAILURE() << error.what();
      // Without a finished render there is nothing to probe. The failure is on record, and the
      // remaining cases still run, whereas a failed ASSERT ends the whole test.
      continue;
    }

    for (int clip = 1; clip <= 2; ++clip) {
      const FileFacts facts = fileFacts(clipPath(clip));
      ASSERT_TRUE(facts.picture) << "clip " << clip;
      EXPECT_EQ(facts.picture->packets, clipFrames) << "clip " << clip;
      EXPECT_EQ(facts.sound.has_value(), c.sound != Sound::removed) << "clip " << clip;
      if (facts.sound) {
        // One millisecond is far below the 33 ms of a frame, so a sound that starts slightly late
        // or is cut slightly short fails here.
        EXPECT_NEAR(facts.sound->startSeconds, 0, 1e-3) << "clip " << clip;
        EXPECT_NEAR(facts.sound->durationSeconds, 1.0, 1e-3) << "clip " << clip;
      }
    }

    // Joined back to back: 30 + 30 = 60 frames, 2 s. Crossfaded: the second clip starts at frame
    // 30 - 12 = 18 and adds its 30, so 48 frames, 1.6 s.
    const int filmFrames = c.join == Join::concat ? 2 * clipFrames : 18 + clipFrames;
    const FileFacts film = fileFacts(output);
    ASSERT_TRUE(film.picture);
    EXPECT_EQ(film.picture->packets, filmFrames);
    EXPECT_NEAR(film.durationSeconds, filmFrames / 30.0, 1.0 / 30);
    EXPECT_NEAR(film.picture->startSeconds, 0, 1e-3);
    EXPECT_EQ(film.sound.has_value(), c.sound != Sound::removed);
    if (film.sound) {
      EXPECT_NEAR(film.sound->startSeconds, 0, 1e-3);
      // The ends are compared, not the durations, so a sound of the right length that is shifted
      // against the picture fails as well.
      EXPECT_NEAR(film.sound->endSeconds(), film.picture->endSeconds(), 1.0 / 30);
    }
  }
}

// A source whose picture ends half a second into its segment (its sound runs on): the clip holds
// the last frame for the rest, has its 30 frames all the same, and the log says so.
TEST_F(FrameExactRenderTest, APictureThatEndsBeforeItsSegmentHoldsItsLastFrame) {
  // Ten frames at 20 fps make 0.5 s of picture under 1.2 s of tone. Of the 1 s clip 0.5 s is then
  // left to fill, which is the 0,50 s the log has to state.
  TestMedia::runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc2=size=160x90:rate=20:duration=0.5"),
                        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:duration=1.2"), QStringLiteral("-c:v"),
                        QStringLiteral("libx264"), QStringLiteral("-preset"),
                        QStringLiteral("ultrafast"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                        input + QStringLiteral("/kurz.mp4")});
  // This source has picture enough for its whole segment, so exactly one message about a held
  // frame may appear.
  TestMedia::makeVideo(input + QStringLiteral("/lang.mp4"), 1.2, 160, 90, 30, true);
  settings.removeAudio = false;
  settings.transitionLength = 0;
  RecordingJobContext context;
  runJob(context, {JobKind::freshRender, settings, std::nullopt});

  const QStringList held = context.messages().filter(QStringLiteral("gehalten"));
  ASSERT_EQ(held.size(), 1) << context.messages().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(held.first().contains(
      QStringLiteral("Clip 1: Das Bild von kurz.mp4 endet vor dem Ende des Segments, das letzte "
                     "Bild wird 0,50 s lang gehalten.")))
      << held.first().toStdString();
  for (int clip = 1; clip <= 2; ++clip) {
    const FileFacts facts = fileFacts(clipPath(clip));
    ASSERT_TRUE(facts.picture && facts.sound) << "clip " << clip;
    EXPECT_EQ(facts.picture->packets, 30) << "clip " << clip;
    EXPECT_NEAR(facts.sound->durationSeconds, 1.0, 1e-3) << "clip " << clip;
  }
  EXPECT_EQ(fileFacts(output).picture->packets, 60);
}
