/*
 * Renders films of up to three short clips with music under them and judges the result from
 * outside: ffprobe gives the stream lengths, and the sound decoded to raw samples gives the
 * loudness of chosen stretches. One test puts a recording script in ffmpeg's place to see which
 * child reads which input, and another expects an unreadable music file to stop the job before it
 * leaves traces. The last one renders nothing and checks the arguments and the filter graph as
 * text. The fixture sets up sources and settings, and each test sets music and sound before it
 * calls runJob.
 */
#include "pipeline/FinalFilmCheck.h"
#include "pipeline/MusicTrack.h"
#include "render/JobEntry.h"
#include "tools/VideoProcessingError.h"

#include "settings/QStringPrinter.h"
#include "support/RecordingJobContext.h"
#include "support/TestApplication.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A frame lasts about 67 ms at this rate, which is the measure for the tolerances below.
constexpr int framesPerSecond = 15;
// Used both to decode the sound and to turn seconds into sample positions; the two have to agree.
constexpr int sampleRate = 8000;

// Returns what ffprobe printed. If it fails without output the result is an empty string, which
// callers see as no streams at all.
QString probeText(const QStringList &arguments) {
  QProcess process;
  process.start(TestMedia::toolPath(QStringLiteral("ffprobe")),
                QStringList{QStringLiteral("-v"), QStringLiteral("error")} + arguments);
  process.waitForFinished(60000);
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The durations of the file's streams of one kind ("a" or "v"), one entry per stream.
std::vector<double> streamDurations(const QString &path, const QString &kind) {
  std::vector<double> durations;
  // The csv form with p=0 leaves out the section name, so each line is a bare number. A file
  // without such a stream gives an empty vector, and the size checks in the tests fail on it.
  const QString text = probeText(
      {"-select_streams", kind, "-show_entries", "stream=duration", "-of", "csv=p=0", path});
  for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    durations.push_back(line.toDouble());
  }
  return durations;
}

// The loudness (root mean square of the samples) of the film's sound from `from` to `to` seconds.
double loudness(const QString &film, double from, double to, const QString &scratchFolder) {
  const QString raw = QDir(scratchFolder).filePath(QStringLiteral("sound.raw"));
  // Decoded to one channel of 16-bit samples without a header, so that the byte position follows
  // directly from the time.
  TestMedia::runFFmpeg({"-i", film, "-map", "0:a:0", "-ac", "1", "-ar", QString::number(sampleRate),
                        "-f", "s16le", raw});
  QFile file(raw);
  if (!file.open(QIODevice::ReadOnly)) {
    return 0;
  }
  const QByteArray bytes = file.readAll();
  // The s16le bytes can be read as int16_t in place because the machine is taken to be
  // little-endian too.
  const auto *samples = reinterpret_cast<const std::int16_t *>(bytes.constData());
  const qsizetype count = bytes.size() / 2;
  // Both ends are held to the samples there are: 2.5 to 3.5 s is samples 20000 to 28000, and a
  // stretch beyond the end of the sound shrinks to nothing and gives 0 instead of reading past the
  // buffer.
  const qsizetype first = std::min<qsizetype>(count, qsizetype(from * sampleRate));
  const qsizetype last = std::min<qsizetype>(count, qsizetype(to * sampleRate));
  double sum = 0;
  for (qsizetype i = first; i < last; ++i) {
    sum += double(samples[i]) * samples[i];
  }
  return last > first ? std::sqrt(sum / double(last - first)) : 0;
}

// Three sources of 2 s, each cut to a 2 s clip: a film of 6 s.
class MusicRenderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ensureCoreApplication();
    input = root.filePath(QStringLiteral("Videos"));
    QDir().mkpath(input);
    // Names without a trailing number, so that they are no takes of one day.
    for (const QString &name :
         {QStringLiteral("Anfang"), QStringLiteral("Mitte"), QStringLiteral("Schluss")}) {
      TestMedia::makeVideo(input + QLatin1Char('/') + name + QStringLiteral(".mp4"), 2, 96, 64,
                           framesPerSecond, true);
    }
    output = root.filePath(QStringLiteral("Film.mp4"));
    settings.inputFolder = input;
    settings.outputFile = output;
    settings.videoEncoder = VideoEncoder::x264;
    settings.outputFormat = OutputFormat::keepOriginal;
    settings.segmentLength = 2;
    settings.targetClipLength = 2;
    settings.transitionLength = 0;
    settings.fps = framesPerSecond;
  }

  // A tone of `seconds`; loud enough that its fades are plain to measure.
  QString music(const QString &name, double seconds) const {
    const QString path = root.filePath(name);
    // The name's extension chooses the format ffmpeg writes, so callers get WAV or FLAC through
    // it. ffmpeg's sine has a peak of 1/8 of full scale, about 4096, thus a root mean square near
    // 2900 before volume and fades; the thresholds of 1000 and 500 lie well below that.
    TestMedia::runFFmpeg(
        {"-f", "lavfi", "-i",
         QStringLiteral("sine=frequency=330:sample_rate=44100:duration=%1").arg(seconds), path});
    return path;
  }

  // Fits only films of all three clips without crossfades, 3 x 2 s = 6 s. A failed ASSERT in here
  // leaves just this helper, and the calling test goes on.
  void expectOneSoundAsLongAsThePicture() const {
    const std::vector<double> sound = streamDurations(output, QStringLiteral("a"));
    const std::vector<double> picture = streamDurations(output, QStringLiteral("v"));
    ASSERT_EQ(sound.size(), 1u) << "exactly one sound stream";
    ASSERT_EQ(picture.size(), 1u);
    EXPECT_NEAR(picture[0], 6.0, 1.0 / framesPerSecond);
    EXPECT_NEAR(sound[0], picture[0], 1.0 / framesPerSecond);
  }

  QTemporaryDir root;
  QString input;
  QString output;
  RenderSettings settings;
};

} // namespace

TEST_F(MusicRenderTest, ShortMusicLoopsUnderSilentClipsAndFadesOut) {
  // With the clips silent, whatever loudness() measures is the music.
  settings.removeAudio = true;
  settings.musicFile = music(QStringLiteral("kurz.wav"), 2.5);
  RecordingJobContext context;
  runJob(context, {JobKind::freshRender, settings, std::nullopt});

  expectOneSoundAsLongAsThePicture();
  // The stretch begins where the 2.5 s of music have played once; without a loop it would be
  // silent. Its level also serves as the yardstick for both fades, which makes them independent of
  // the music's volume.
  const double middle = loudness(output, 2.5, 3.5, root.path());
  EXPECT_GT(middle, 1000) << "the music plays on after its own 2.5 s: it loops";
  EXPECT_LT(loudness(output, 5.0, 6.0, root.path()), middle * 0.6) << "the fade-out is audible";
  EXPECT_LT(loudness(output, 0.0, 0.3, root.path()), middle * 0.6) << "and so is the fade-in";
  EXPECT_FALSE(QFile::exists(
      QDir(context.temporaryDirectory()).filePath(QStringLiteral("film-ohne-musik.mp4"))));
}

TEST_F(MusicRenderTest, LongMusicIsCutAndMixedOverTheClipSound) {
  settings.removeAudio = false;
  // Ten seconds of music against a film of six: the length check fails if the music is not cut to
  // the picture.
  settings.musicFile = music(QStringLiteral("lang.flac"), 10);
  settings.musicVolume = 0.8;
  settings.clipAudioVolume = 0.3;
  RecordingJobContext context;
  runJob(context, {JobKind::freshRender, settings, std::nullopt});

  expectOneSoundAsLongAsThePicture();
  EXPECT_TRUE(context.messages().contains(
      QStringLiteral("Musik unterlegen: lang.flac, Lautstärke 80%, Clip-Ton 30%")));
}

// The music goes into the film where its pictures are joined: no child reads the whole film a
// second time for it, and the crossfaded film keeps its planned frames under one sound as long.
TEST_F(MusicRenderTest, TheMusicIsMixedInWhereTheCrossfadedFilmIsJoined) {
  const QString calls = root.filePath(QStringLiteral("ffmpeg-inputs.txt"));
  // The script writes one line per call with the values that follow -i, then hands over to the
  // real ffmpeg with the arguments unchanged. A call with "-i a.mp4 -i b.wav out.mp4" leaves the
  // line " a.mp4 b.wav"; outputs are not recorded. Because of exec, the job sees the exit status
  // of ffmpeg itself.
  settings.ffmpegExecutable = TestMedia::writeScript(
      root.filePath(QStringLiteral("ffmpeg-recording")),
      QStringLiteral("previous=\nfor argument in \"$@\"; do\n"
                     "  [ \"$previous\" = -i ] && inputs=\"$inputs $argument\"\n"
                     "  previous=$argument\ndone\n"
                     "echo \"$inputs\" >> '%1'\nexec '%2' \"$@\"")
          .arg(calls, TestMedia::toolPath(QStringLiteral("ffmpeg"))));
  settings.removeAudio = false;
  settings.transitionLength = 0.5;
  settings.musicFile = music(QStringLiteral("musik.wav"), 10);
  RecordingJobContext context;
  runJob(context, {JobKind::freshRender, settings, std::nullopt});

  const std::vector<double> sound = streamDurations(output, QStringLiteral("a"));
  const std::vector<double> picture = streamDurations(output, QStringLiteral("v"));
  ASSERT_EQ(sound.size(), 1u);
  ASSERT_EQ(picture.size(), 1u);
  // Three clips of 2 s crossed twice for 0.5 s, on the frame plan's grid.
  const PlannedFilm plan = plannedFilm(3, settings, {96, 64});
  // Half a frame of tolerance: one frame too many or too few fails.
  EXPECT_NEAR(picture[0], double(plan.frames) / framesPerSecond, 0.5 / framesPerSecond);
  EXPECT_NEAR(sound[0], picture[0], 1.0 / framesPerSecond);
  EXPECT_GT(loudness(output, 2.0, 3.0, root.path()), 1000) << "the music plays";

  QFile file(calls);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList children = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  const QStringList readingMusic = children.filter(QStringLiteral("musik.wav"));
  // A film this short has its sound made by one child, which mixes the music under the clips'
  // sounds; the join of the pieces takes that sound as it is.
  ASSERT_EQ(readingMusic.size(), 1) << children.join(QLatin1Char('\n')).toStdString();
  // One line is one child, so finding the last clip on the line of the music shows that the same
  // call reads both.
  EXPECT_TRUE(readingMusic.first().contains(QStringLiteral("clip_0003.mp4")))
      << "the music is mixed with the clips' sound: " << readingMusic.first().toStdString();
  const QStringList joining = children.filter(QStringLiteral("xfade_pieces.txt"));
  ASSERT_EQ(joining.size(), 1) << children.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(joining.first().contains(QStringLiteral("_ton.aac")))
      << "the join of the pieces takes the film's sound: " << joining.first().toStdString();
}

// A film of one clip has nothing to join but still gets its music, crossfades on or off.
TEST_F(MusicRenderTest, AFilmOfOneClipGetsItsMusic) {
  // Only Anfang.mp4 is left as a source.
  for (const QString &name : {QStringLiteral("Mitte"), QStringLiteral("Schluss")}) {
    ASSERT_TRUE(QFile::remove(input + QLatin1Char('/') + name + QStringLiteral(".mp4")));
  }
  // Without the clip's sound, so that any sound is the music.
  settings.removeAudio = true;
  settings.musicFile = music(QStringLiteral("musik.wav"), 10);
  // Both rounds write to the same output, and both must give 2 s: with a single clip no crossfade
  // may take anything off its length.
  for (const double transition : {0.0, 0.5}) {
    SCOPED_TRACE(transition);
    settings.transitionLength = transition;
    RecordingJobContext context;
    runJob(context, {JobKind::freshRender, settings, std::nullopt});
    const std::vector<double> sound = streamDurations(output, QStringLiteral("a"));
    const std::vector<double> picture = streamDurations(output, QStringLiteral("v"));
    ASSERT_EQ(sound.size(), 1u);
    ASSERT_EQ(picture.size(), 1u);
    EXPECT_NEAR(picture[0], 2.0, 0.5 / framesPerSecond);
    EXPECT_NEAR(sound[0], picture[0], 1.0 / framesPerSecond);
    // Halfway through the fade-out that spans the whole short film.
    EXPECT_GT(loudness(output, 0.8, 1.2, root.path()), 500) << "the music plays";
  }
}

TEST_F(MusicRenderTest, AnUnreadableMusicFileFailsBeforeAnyClipIsMade) {
  const QString notMusic = root.filePath(QStringLiteral("Notizen.mp3"));
  QFile file(notMusic);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("kein Ton");
  file.close();
  // Stands for a film from an earlier render, which a job that fails this early must leave
  // untouched.
  QFile earlier(output);
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  earlier.write("der frühere Film");
  earlier.close();

  // Two ways to be unreadable: a file that exists but holds no sound, and one that does not exist.
  // Both have to give the same message.
  for (const QString &path : {notMusic, root.filePath(QStringLiteral("fehlt.mp3"))}) {
    SCOPED_TRACE(path.toStdString());
    settings.musicFile = path;
    RecordingJobContext context;
    try {
      runJob(context, {JobKind::freshRender, settings, std::nullopt});
      // Reached only if runJob returns normally, which would let the test pass without any
      // exception.
      ADD_FAILURE() << "the render went on";
    } catch (const VideoProcessingError &error) {
      // Only the beginning is compared, so that the message may go on after the path.
      EXPECT_TRUE(error.description().startsWith(
          QStringLiteral("Die Musikdatei kann nicht gelesen werden:\n") + path))
          << error.description().toStdString();
    }
    // The job logs a line with this word for every clip it normalises, so none of them means that
    // no clip was begun.
    EXPECT_TRUE(context.messages().filter(QStringLiteral("Normalisiere")).isEmpty());
    EXPECT_TRUE(context.temporaryDirectory().isEmpty()) << "no working folder was made";
    QFile kept(output);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("der frühere Film"));
  }
}

TEST(MusicGraph, TheMusicFileIsAnArgumentOfItsOwnAndTheFadesFitShortFilms) {
  // The quote, comma, brackets and semicolon in the name all have a meaning in a filter graph. The
  // volume of 0.5 and the 2.0 s of film come back as numbers in the expected graph.
  const FilmMusic music{MusicMix{QStringLiteral("/musik/a'b,c[1];d.mp3"), 0.5, std::nullopt}, 2.0};
  const QStringList inputs = musicInputArguments(music);
  // ffmpeg applies input options to the next -i, so the file must come last, with any options
  // before it.
  EXPECT_EQ(inputs.mid(inputs.size() - 2),
            (QStringList{QStringLiteral("-i"), QStringLiteral("/musik/a'b,c[1];d.mp3")}));
  // The 3 is the music's place among ffmpeg's inputs and comes back as [3:a]. The graph names the
  // music by this number alone, so no character of the path needs escaping there.
  const QString graph = musicGraph(music, 3, QStringLiteral("[a]"));
  EXPECT_FALSE(graph.contains(QStringLiteral("musik")));
  EXPECT_TRUE(graph.startsWith(QStringLiteral("[3:a]")));
  // In a film of 2 s the fade-out starts at 0 and takes the whole length, while the fade-in takes
  // the first second; neither starts before the film or runs past its end.
  EXPECT_TRUE(
      graph.endsWith(QStringLiteral("afade=t=in:st=0:d=1.000000,afade=t=out:st=0.000000:d=2."
                                    "000000,volume=0.500000[sound]")))
      << graph.toStdString();
}
