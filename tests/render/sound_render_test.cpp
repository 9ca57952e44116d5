#include "pipeline/ProjectFile.h"
#include "render/JobEntry.h"

#include "support/RecordingJobContext.h"
#include "support/SoundSamples.h"
#include "support/TestApplication.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using SoundSamples::SoundFormat;

namespace {

// Three 2 s sources of the sound formats phones and old cameras write, each with a beep at 0.8 s.
// Their 2 s segments become clips of 1.5 s at 25 fps: 37.5 frames, so each picture is filled up
// to 38 frames (1.52 s), and each beep sounds 0.6 s into its clip.
class SoundRenderTest : public ::testing::Test {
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
    settings.removeAudio = false;
    settings.segmentLength = 2;
    settings.targetClipLength = 1.5;
    settings.fps = 25;
  }

  void makeSources(const std::vector<SoundFormat> &formats) {
    for (std::size_t i = 0; i < formats.size(); ++i) {
      SoundSamples::makeBeepVideo(input + QStringLiteral("/Baby %1 Wochen alt.mp4").arg(i + 1), 2,
                                  30, 0.8, formats[i]);
    }
  }

  QString report() const {
    QFile file(pathWithReplacedExtension(output, QStringLiteral("miravel-report.txt")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  // One stereo 48 kHz track that decodes cleanly, as long as the picture within a frame, with a
  // beep at each of `beeps` (seconds of the film) within 20 ms and nowhere else.
  void expectFilmSound(const std::vector<double> &beeps) const {
    const SoundSamples::SoundStream sound = SoundSamples::soundStream(output);
    EXPECT_EQ(sound.streamCount, 1);
    EXPECT_EQ(sound.sampleRate, 48000);
    EXPECT_EQ(sound.channels, 2);
    EXPECT_NEAR(sound.durationSeconds, SoundSamples::pictureSeconds(output), 1.0 / 25);
    EXPECT_EQ(SoundSamples::soundDecodeErrors(output), QString());
    const std::vector<double> found = SoundSamples::beepStarts(SoundSamples::decodedSound(output));
    ASSERT_EQ(found.size(), beeps.size());
    for (std::size_t i = 0; i < beeps.size(); ++i) {
      EXPECT_NEAR(found[i], beeps[i], 0.02) << "beep " << i + 1;
    }
  }

  QTemporaryDir root;
  QString input;
  QString output;
  RenderSettings settings;
};

const std::vector<SoundFormat> mixedFormats{{44100, 1}, {48000, 6}, {22050, 2}};

} // namespace

TEST_F(SoundRenderTest, MixedSoundFormatsJoinIntoOneTrackWithEveryBeepInPlace) {
  makeSources(mixedFormats);
  struct Join {
    const char *name;
    double transitionSeconds;
    std::vector<double> beeps;
  };
  // Back to back each clip begins 1.52 s after the one before; with 0.4 s crossfades each begins
  // 1.1 s after the one before, rounded up to a whole frame: 1.12 s.
  for (const Join &join :
       {Join{"concat", 0, {0.6, 2.12, 3.64}}, Join{"crossfade", 0.4, {0.6, 1.72, 2.84}}}) {
    SCOPED_TRACE(join.name);
    settings.transitionLength = join.transitionSeconds;
    RecordingJobContext context;
    runJob(context, {JobKind::freshRender, settings, std::nullopt});
    expectFilmSound(join.beeps);
    EXPECT_TRUE(report().contains(QStringLiteral("\nAudio entfernen: nein\n")));
    EXPECT_TRUE(report().contains(QStringLiteral("\nTon im Film: ja, 48000 Hz, 2 Kanäle\n")));
  }
}

TEST_F(SoundRenderTest, ASilentFirstSourceGivesSilenceAndTheOthersKeepTheirSound) {
  makeSources({{48000, 0}, {44100, 1}, {22050, 2}});
  settings.transitionLength = 0;
  RecordingJobContext context;
  runJob(context, {JobKind::freshRender, settings, std::nullopt});
  expectFilmSound({2.12, 3.64});
  EXPECT_TRUE(context.messages().contains(
      QStringLiteral("Hinweis: 1 Quelle(n) ohne Ton, ihre Clips bekommen Stille: "
                     "Baby 1 Wochen alt.mp4")));
}

TEST_F(SoundRenderTest, StabilisedClipsKeepTheirSound) {
  makeSources(mixedFormats);
  settings.transitionLength = 0.4;
  settings.stabilizationEnabled = true;
  settings.stabilizationMethod = StabilizationMethod::deshake;
  RecordingJobContext context;
  runJob(context, {JobKind::freshRender, settings, std::nullopt});
  expectFilmSound({0.6, 1.72, 2.84});
}

TEST_F(SoundRenderTest, ClipsCachedWithoutTheirUniformSoundAreMadeAgain) {
  makeSources(mixedFormats);
  RecordingJobContext first;
  runJob(first, {JobKind::freshRender, settings, std::nullopt});
  QString error;
  std::optional<MiravelProject> project = readProjectFile(projectFilePath(output), &error);
  ASSERT_TRUE(project) << error.toStdString();
  ASSERT_TRUE(project->clipSettings);

  // A project of an earlier version records no sound format for its clips.
  MiravelProject earlier = *project;
  earlier.clipSettings->remove(QStringLiteral("clipSound"));
  ASSERT_NE(earlier.clipSettings, project->clipSettings);
  RecordingJobContext withSound;
  runJob(withSound, {JobKind::rerender, settings, earlier});
  EXPECT_TRUE(withSound.messages().filter(QStringLiteral("Cache verwendet: Baby")).isEmpty());
  EXPECT_EQ(withSound.messages().filter(QStringLiteral("Normalisiere ")).size(), 3);

  // Clips without sound were made the same way then; they stay valid.
  settings.removeAudio = true;
  RecordingJobContext silentFirst;
  runJob(silentFirst, {JobKind::freshRender, settings, std::nullopt});
  project = readProjectFile(projectFilePath(output), &error);
  ASSERT_TRUE(project) << error.toStdString();
  EXPECT_FALSE(project->clipSettings->contains(QStringLiteral("clipSound")));
  RecordingJobContext silentAgain;
  const RenderOutcome outcome = runJob(silentAgain, {JobKind::rerender, settings, *project});
  EXPECT_EQ(silentAgain.messages().filter(QStringLiteral("Cache verwendet: Baby")).size(), 3);
  EXPECT_FALSE(TestMedia::probe(output).hasAudio);
  EXPECT_TRUE(report().contains(QStringLiteral("\nTon im Film: nein (Audio entfernen)\n")));
  EXPECT_EQ(outcome.project.clips.size(), 3u);
}
