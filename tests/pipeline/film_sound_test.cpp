/*
 * Checks where each clip's sound is placed in a film, then joins small generated clips with a real
 * ffmpeg and measures the decoded result. The placement tests are pure arithmetic on sample
 * positions; the others hand those positions to joinWithSound and compare beeps, lengths and
 * errors with what the placement promised. Two fixtures give each test its own temporary folder
 * and a recording job context, and the chunk tests go through a join helper whose shortest chunk
 * length decides between one encode and several. Failure is tested too: the join must throw, leave
 * the earlier film untouched and clear its chunks away.
 */
#include "pipeline/CrossfadePlan.h"
#include "pipeline/FilmSound.h"
#include "pipeline/SoundChunks.h"
#include "tools/VideoProcessingError.h"

#include "support/RecordingJobContext.h"
#include "support/SoundSamples.h"
#include "support/TestApplication.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace {

// Held as a double so that dividing a sample position by it yields fractional seconds instead of
// an integer quotient.
constexpr double samplesPerSecond = double(filmSoundRate);

TEST(FilmSoundPlacement, BackToBackSoundsNeverDriftFromTheSumOfTheirPictures) {
  // 1.52 s is no whole number of samples in binary; 150 clips must still end where 150 pictures do.
  const QStringList clips(150, QStringLiteral("clip.mp4"));
  // 150 pictures of 1.52 s make 228 s. Rounding each length to samples on its own would repeat the
  // same small error 150 times, so the lengths have to absorb it as they go.
  const std::vector<PlacedSound> sounds = backToBackSound(clips, std::vector<double>(150, 1.52));
  EXPECT_EQ(sounds.front().startSample, 0);
  for (std::size_t i = 1; i < sounds.size(); ++i) {
    // Each sound starts on the very sample where the one before ends, with neither gap nor
    // overlap. The assertion stops at the first break, since later positions build on it.
    ASSERT_EQ(sounds[i].startSample, sounds[i - 1].startSample + sounds[i - 1].lengthSamples);
  }
  // The exact end is checked as well, because a chain without gaps could still be too long or too
  // short as a whole.
  EXPECT_EQ(sounds.back().startSample + sounds.back().lengthSamples, soundSamples(150 * 1.52));
}

TEST(FilmSoundPlacement, CrossfadedSoundsBeginWithTheirFirstFrame) {
  // The nominal step is 1.5 - 0.4 = 1.1 s, or 27.5 frames at 25 fps. Pictures can only start on
  // whole frames: 1.52 s is 38 frames, less 10 for the fade leaves a step of 28, so sounds placed
  // by the nominal seconds would run ahead of their pictures.
  const CrossfadeTimeline timeline = crossfadeTimeline(3, 1.5, 0.4, 25);
  const std::vector<PlacedSound> sounds =
      crossfadedSound(QStringList{"a", "b", "c"}, timeline, {1.52, 1.52, 1.52});
  // The second clip's first frame is frame 28 (1.12 s), the third's frame 56 (2.24 s).
  EXPECT_EQ(sounds[1].startSample, soundSamples(1.12));
  EXPECT_EQ(sounds[2].startSample, soundSamples(2.24));
  // The last clip has no successor to fade into, so its sound keeps the full 1.52 s and ends at
  // 3.76 s, which is frame 94.
  EXPECT_EQ(sounds[2].startSample + sounds[2].lengthSamples, soundSamples(2.24 + 1.52));
}

// More sounds than one child reads at once are joined in rounds; the film must not tell.
class FilmSoundJoinTest : public ::testing::Test {
protected:
  void SetUp() override {
    ensureCoreApplication();
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
    // without its folder.
    ASSERT_TRUE(folder.isValid());
    // Its sound runs on past its picture, as any AAC file's last block does.
    clip = SoundSamples::makeBeepVideo(folder.filePath(QStringLiteral("clip.mp4")), 0.4, 25, 0.1,
                                       {44100, 1});
  }

  // GoogleTest builds a new fixture for each test, so each starts with an empty folder, which is
  // deleted with its contents when the fixture goes.
  QTemporaryDir folder;
  QString clip;
  RecordingJobContext context;
};

TEST_F(FilmSoundJoinTest, SeventyClipsJoinedInRoundsKeepEveryBeepInPlace) {
  const int count = 70;
  const QStringList clips(count, clip);
  struct Case {
    const char *name;
    std::vector<PlacedSound> sounds;
  };
  // A clip of 10 frames with a fade of 2 advances the film by 8 frames, 0.32 s. The seventieth
  // sound therefore starts at 22.08 s when crossfaded and at 27.6 s back to back.
  const CrossfadeTimeline timeline = crossfadeTimeline(count, 0.4, 0.08, 25);
  // Both cases pass the same clips and differ only in the placed sounds, so the overlapping case
  // shows whether the rounds also mix sounds correctly where they meet.
  for (const Case &join :
       {Case{"back to back", backToBackSound(clips, std::vector<double>(count, 0.4))},
        Case{"crossfaded", crossfadedSound(clips, timeline, std::vector<double>(count, 0.4))}}) {
    SCOPED_TRACE(join.name);
    const QString film = folder.filePath(QStringLiteral("film.mp4"));
    joinWithSound(context, TestMedia::toolPath(QStringLiteral("ffmpeg")), clips,
                  {join.sounds, std::nullopt}, folder.filePath(QStringLiteral("list.txt")), film,
                  QStringLiteral("Concat"));

    const std::vector<double> beeps = SoundSamples::beepStarts(SoundSamples::decodedSound(film));
    // The count must match before the loop indexes by clip. A beep lost or doubled between rounds
    // would also shift each later comparison.
    ASSERT_EQ(beeps.size(), std::size_t(count));
    for (int i = 0; i < count; ++i) {
      // The beep sits 0.1 s into its clip. Back to back, the third clip starts at 0.8 s, so its
      // beep is due at 0.9 s, give or take half a frame.
      EXPECT_NEAR(beeps[std::size_t(i)],
                  double(join.sounds[std::size_t(i)].startSample) / samplesPerSecond + 0.1, 0.02)
          << "beep " << i + 1;
    }
    const PlacedSound &last = join.sounds.back();
    // The end comes from the placed length, not from the clip's longer sound: 28 s back to back
    // and 22.48 s crossfaded. An overhang left on the last clip would show here.
    EXPECT_NEAR(SoundSamples::soundStream(film).durationSeconds,
                double(last.startSample + last.lengthSamples) / samplesPerSecond, 0.001);
    EXPECT_EQ(SoundSamples::soundDecodeErrors(film), QString());
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.wav")}), QStringList())
        << "the rounds' files are removed";
  }
}

// The film's sound encoded in chunks side by side must not tell from one encode: the same length
// to the sample, every beep where it was, and the seams no louder than the encoder's own error.
class ChunkedFilmSoundTest : public ::testing::Test {
protected:
  void SetUp() override {
    ensureCoreApplication();
    ASSERT_TRUE(folder.isValid());
    ffmpeg = TestMedia::toolPath(QStringLiteral("ffmpeg"));
  }

  // Joins `clips` with `track` into a film named `name`, in chunks of at least `shortestSeconds`.
  QString join(const QStringList &clips, FilmSoundTrack track, double shortestSeconds,
               const QString &name) {
    // The track is a copy, so a caller can join the same one twice with different limits. A limit
    // of 100 s is longer than these films and leaves a single encode, while 0.5 s lets the sound
    // be divided.
    track.shortestChunkSamples = soundSamples(shortestSeconds);
    const QString film = folder.filePath(name);
    joinWithSound(context, ffmpeg, clips, track, folder.filePath(QStringLiteral("list.txt")), film,
                  QStringLiteral("Concat"));
    // Reached only on success, since a failed join leaves by a VideoProcessingError.
    return film;
  }

  // The sound's length in samples as the container tells it.
  static std::int64_t soundLength(const QString &film) {
    // Turning the container's seconds back into samples lets two films be compared for equality
    // instead of within a tolerance.
    return soundSamples(SoundSamples::soundStream(film).durationSeconds);
  }

  QTemporaryDir folder;
  // A member rather than a constant, so that a test can put a script in its place before calling
  // join.
  QString ffmpeg;
  // Four slots: the films below are cut into four chunks.
  RecordingJobContext context{4};
};

TEST_F(ChunkedFilmSoundTest, BeepsAndLengthMatchOneEncodeWithAndWithoutMusic) {
  QStringList clips;
  // With clips of 0.8 s the beeps fall at 0.1, 1.35, 1.9, 3.0 and 3.25 s. The gaps between them
  // all differ, so chunks in the wrong order cannot give the same pattern.
  const std::vector<double> beepOffsets{0.1, 0.55, 0.3, 0.6, 0.05};
  for (std::size_t i = 0; i < beepOffsets.size(); ++i) {
    clips << SoundSamples::makeBeepVideo(folder.filePath(QStringLiteral("clip%1.mp4").arg(i)), 0.8,
                                         25, beepOffsets[i], {48000, 2});
  }
  const std::vector<PlacedSound> sounds =
      backToBackSound(clips, std::vector<double>(clips.size(), 0.8));
  // The music lasts 1.3 s against a film of 4 s and has another sample rate than the clips. Its
  // noise is faint, so the beeps should still stand out from it.
  const QString music = folder.filePath(QStringLiteral("music.wav"));
  TestMedia::runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("anoisesrc=d=1.3:a=0.02:r=44100"), music});
  struct Case {
    const char *name;
    FilmSoundTrack track;
  };
  for (const Case &sound :
       {Case{"clips' sound", {sounds, std::nullopt}},
        Case{"clips' sound under music", {sounds, FilmMusic{MusicMix{music, 0.5, 1.0}, 4.0}}}}) {
    SCOPED_TRACE(sound.name);
    // The two films need different names because both are read again below.
    const QString whole = join(clips, sound.track, 100, QStringLiteral("whole.mp4"));
    const QString chunked = join(clips, sound.track, 0.5, QStringLiteral("chunked.mp4"));

    EXPECT_EQ(soundLength(chunked), soundLength(whole));
    // Equality alone would also hold if both films were wrong in the same way, so the length is
    // checked against 5 x 0.8 s too.
    EXPECT_EQ(soundLength(chunked), soundSamples(4.0));
    const std::vector<double> beeps = SoundSamples::beepStarts(SoundSamples::decodedSound(chunked));
    ASSERT_EQ(beeps.size(), beepOffsets.size());
    const std::vector<double> wholeBeeps =
        SoundSamples::beepStarts(SoundSamples::decodedSound(whole));
    ASSERT_EQ(wholeBeeps.size(), beepOffsets.size());
    for (std::size_t i = 0; i < beeps.size(); ++i) {
      // The fourth beep, for example, is due at 0.8 x 3 + 0.6 = 3.0 s. One millisecond is far
      // tighter than the 20 ms of the join in rounds, so even a shift by one AAC block of 1024
      // samples, about 21 ms at 48000 Hz, fails.
      EXPECT_NEAR(beeps[i], 0.8 * double(i) + beepOffsets[i], 0.001) << "beep " << i + 1;
      EXPECT_NEAR(beeps[i], wholeBeeps[i], 0.001) << "beep " << i + 1;
    }
    EXPECT_EQ(SoundSamples::soundDecodeErrors(chunked), QString());
    EXPECT_EQ(SoundSamples::pictureSeconds(chunked), SoundSamples::pictureSeconds(whole));
    // The intermediate files are named after list.txt, so this pattern finds them but not the list
    // itself.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("list_ton*")}), QStringList())
        << "the chunks and the spliced sound are removed";
  }
}

TEST_F(ChunkedFilmSoundTest, TheSeamsAreAsCleanAsTheEncoderItself) {
  // A steady tone with a little noise has no silence in which a bad seam could hide. It is stored
  // as 32-bit floats, so the reference adds no 16-bit rounding of its own to the measured error.
  const QString source = folder.filePath(QStringLiteral("tone.wav"));
  TestMedia::runFFmpeg(
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
       QStringLiteral("sine=f=440:r=48000:d=2"), QStringLiteral("-f"), QStringLiteral("lavfi"),
       QStringLiteral("-i"), QStringLiteral("anoisesrc=d=2:a=0.005:r=48000"),
       QStringLiteral("-filter_complex"), QStringLiteral("[0][1]amix=inputs=2:normalize=0"),
       QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), source});
  const QString picture =
      TestMedia::makeVideo(folder.filePath(QStringLiteral("picture.mp4")), 2.0, 160, 90, 25);
  // The sound comes from the tone file and the picture from another, which works because a placed
  // sound names its own source.
  const FilmSoundTrack track{{{source, 0, soundSamples(2.0)}}, std::nullopt};
  const std::vector<float> expected = SoundSamples::decodedSound(source);
  const std::vector<float> whole =
      SoundSamples::decodedSound(join({picture}, track, 100, QStringLiteral("whole.mp4")));
  const std::vector<float> chunked =
      SoundSamples::decodedSound(join({picture}, track, 0.5, QStringLiteral("chunked.mp4")));
  // errorAround reads the decoded sound up to the length of the source, so a shorter one would be
  // read past its end. Longer is fine, as an encoder may pad its last block.
  ASSERT_GE(whole.size(), expected.size());
  ASSERT_GE(chunked.size(), expected.size());

  struct Error {
    double snrDecibels;
    double largest;
  };
  // Measures the error in a window of 4096 samples on either side of a seam, cut off at the ends
  // of the source. Samples are compared one by one, so even a small shift in time counts as noise.
  const auto errorAround = [&expected](const std::vector<float> &decoded, std::int64_t seam) {
    // The limit at zero is applied while the value is still signed; converted first, a negative
    // start would become a huge index.
    const std::size_t first = std::size_t(std::max<std::int64_t>(0, seam - 4096));
    const std::size_t end = std::min(expected.size(), std::size_t(seam + 4096));
    double signal = 0;
    double noise = 0;
    double largest = 0;
    for (std::size_t i = first; i < end; ++i) {
      const double difference = double(decoded[i]) - double(expected[i]);
      signal += double(expected[i]) * double(expected[i]);
      noise += difference * difference;
      largest = std::max(largest, std::abs(difference));
    }
    // The ratio is one of energies, hence the factor 10: a signal with 1000 times the energy of
    // the noise gives 30 dB.
    return Error{10 * std::log10(signal / noise), largest};
  };
  // These arguments must match the join above, with the context's four slots and its 0.5 s limit.
  // Otherwise the windows would lie beside the real seams and the test would prove nothing.
  const std::vector<SoundChunk> chunks = soundChunks(soundSamples(2.0), 4, soundSamples(0.5));
  ASSERT_EQ(chunks.size(), 4u);
  // Starts at 1 because the first chunk begins with the film and has no seam before it.
  for (std::size_t k = 1; k < chunks.size(); ++k) {
    SCOPED_TRACE(k);
    // The single encode is measured at the same place, so the limits follow how hard that stretch
    // is to encode.
    const Error single = errorAround(whole, chunks[k].startSample);
    const Error seam = errorAround(chunked, chunks[k].startSample);
    // Ten decibels allow ten times the noise energy: if one encode reaches 40 dB, the seam has to
    // stay above 30 dB.
    EXPECT_GT(seam.snrDecibels, single.snrDecibels - 10.0)
        << "one encode: " << single.snrDecibels << " dB";
    // The average could hide a single click, so the peak is limited too. If the single encode
    // peaks at 0.002 the limit is the floor of 0.01; at 0.005 it is 0.015.
    EXPECT_LT(seam.largest, std::max(0.01, 3 * single.largest)) << "one encode: " << single.largest;
  }
}

TEST_F(ChunkedFilmSoundTest, ABrokenOrUnwritableChunkFailsAndKeepsTheEarlierFilm) {
  const QString clip = SoundSamples::makeBeepVideo(folder.filePath(QStringLiteral("clip.mp4")), 2.0,
                                                   25, 0.5, {48000, 2});
  const FilmSoundTrack track{{{clip, 0, soundSamples(2.0)}}, std::nullopt};
  const QString film = folder.filePath(QStringLiteral("film.mp4"));
  // Cuts the second chunk short once its child has written it.
  ffmpeg = TestMedia::writeScript(
      folder.filePath(QStringLiteral("ffmpeg-cutting")),
      QStringLiteral("'%1' \"$@\" || exit $?\nfor last; do :; done\n"
                     "case \"$last\" in *_ton_teil_0002.aac) truncate -s 100 \"$last\";; esac\n")
          .arg(TestMedia::toolPath(QStringLiteral("ffmpeg"))));
  // The two failures show in different ways. The script still exits with 0 after cutting the file,
  // so only the output gives the damage away, while in the other case ffmpeg itself reports the
  // error.
  struct Case {
    const char *name;
    QString ffmpeg;
    VideoProcessingError::Kind kind;
  };
  const QString unwritable = folder.filePath(QStringLiteral("list_ton_teil_0003.aac"));
  for (const Case &failure :
       {Case{"cut short", ffmpeg, VideoProcessingError::Kind::incompleteOutput},
        Case{"unwritable", TestMedia::toolPath(QStringLiteral("ffmpeg")),
             VideoProcessingError::Kind::ffmpegFailed}}) {
    SCOPED_TRACE(failure.name);
    {
      // The inner block closes the file, and so writes it out, before the join starts.
      QFile earlier(film);
      ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
      earlier.write("der frühere Film");
    }
    // The folder is made only for the second case, which runs last, because it would block the
    // third chunk of the first case as well.
    if (failure.kind == VideoProcessingError::Kind::ffmpegFailed) {
      // A folder where the third chunk goes: its child cannot write it.
      ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("list_ton_teil_0003.aac")));
    }
    ffmpeg = failure.ffmpeg;
    try {
      join({clip}, track, 0.5, QStringLiteral("film.mp4"));
      // Not fatal, so the checks on the kept film and the leftovers still run.
      ADD_FAILURE() << "the join succeeded";
    } catch (const VideoProcessingError &error) {
      EXPECT_EQ(error.kind(), failure.kind) << error.description().toStdString();
      // The message must name the step, which is the last argument that the join helper passes on.
      EXPECT_TRUE(error.description().contains(QStringLiteral("\"Concat\"")))
          << error.description().toStdString();
    }
    QFile kept(film);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("der frühere Film"));
    QStringList left = QDir(folder.path()).entryList({QStringLiteral("list_ton*")});
    // entryList reports folders as well as files, so the deliberate obstacle is taken out before
    // the leftovers are judged.
    left.removeAll(QStringLiteral("list_ton_teil_0003.aac"));
    EXPECT_EQ(left, QStringList()) << "no chunk is left behind";
  }
  // Clearing up after the failure must not remove the folder that stood in the chunk's place.
  EXPECT_TRUE(QDir(unwritable).exists());
}

} // namespace
