#include "pipeline/CrossfadePlan.h"
#include "pipeline/FilmSound.h"

#include "support/RecordingJobContext.h"
#include "support/SoundSamples.h"
#include "support/TestApplication.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr double samplesPerSecond = double(filmSoundRate);

TEST(FilmSoundPlacement, BackToBackSoundsNeverDriftFromTheSumOfTheirPictures) {
  // 1.52 s is no whole number of samples in binary; 150 clips must still end where 150 pictures do.
  const QStringList clips(150, QStringLiteral("clip.mp4"));
  const std::vector<PlacedSound> sounds = backToBackSound(clips, std::vector<double>(150, 1.52));
  EXPECT_EQ(sounds.front().startSample, 0);
  for (std::size_t i = 1; i < sounds.size(); ++i) {
    ASSERT_EQ(sounds[i].startSample, sounds[i - 1].startSample + sounds[i - 1].lengthSamples);
  }
  EXPECT_EQ(sounds.back().startSample + sounds.back().lengthSamples, soundSamples(150 * 1.52));
}

TEST(FilmSoundPlacement, CrossfadedSoundsBeginWithTheirFirstFrame) {
  const CrossfadeTimeline timeline = crossfadeTimeline(3, 1.5, 0.4, 25);
  const std::vector<PlacedSound> sounds =
      crossfadedSound(QStringList{"a", "b", "c"}, timeline, {1.52, 1.52, 1.52});
  // The second clip's first frame is frame 28 (1.12 s), the third's frame 56 (2.24 s).
  EXPECT_EQ(sounds[1].startSample, soundSamples(1.12));
  EXPECT_EQ(sounds[2].startSample, soundSamples(2.24));
  EXPECT_EQ(sounds[2].startSample + sounds[2].lengthSamples, soundSamples(2.24 + 1.52));
}

// More sounds than one child reads at once are joined in rounds; the film must not tell.
class FilmSoundJoinTest : public ::testing::Test {
protected:
  void SetUp() override {
    ensureCoreApplication();
    ASSERT_TRUE(folder.isValid());
    // Its sound runs on past its picture, as any AAC file's last block does.
    clip = SoundSamples::makeBeepVideo(folder.filePath(QStringLiteral("clip.mp4")), 0.4, 25, 0.1,
                                       {44100, 1});
  }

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
  const CrossfadeTimeline timeline = crossfadeTimeline(count, 0.4, 0.08, 25);
  for (const Case &join :
       {Case{"back to back", backToBackSound(clips, std::vector<double>(count, 0.4))},
        Case{"crossfaded", crossfadedSound(clips, timeline, std::vector<double>(count, 0.4))}}) {
    SCOPED_TRACE(join.name);
    const QString film = folder.filePath(QStringLiteral("film.mp4"));
    joinWithSound(context, TestMedia::toolPath(QStringLiteral("ffmpeg")), clips,
                  {join.sounds, std::nullopt}, folder.filePath(QStringLiteral("list.txt")), film,
                  QStringLiteral("Concat"));

    const std::vector<double> beeps = SoundSamples::beepStarts(SoundSamples::decodedSound(film));
    ASSERT_EQ(beeps.size(), std::size_t(count));
    for (int i = 0; i < count; ++i) {
      EXPECT_NEAR(beeps[std::size_t(i)],
                  double(join.sounds[std::size_t(i)].startSample) / samplesPerSecond + 0.1, 0.02)
          << "beep " << i + 1;
    }
    const PlacedSound &last = join.sounds.back();
    EXPECT_NEAR(SoundSamples::soundStream(film).durationSeconds,
                double(last.startSample + last.lengthSamples) / samplesPerSecond, 0.001);
    EXPECT_EQ(SoundSamples::soundDecodeErrors(film), QString());
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.wav")}), QStringList())
        << "the rounds' files are removed";
  }
}

} // namespace
