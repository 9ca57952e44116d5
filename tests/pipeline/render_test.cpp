/*
 * Renders small generated videos from start to finish and inspects what is left on disk: the film,
 * the project file, the report and the folder of intermediate clips. The fixture prepares sources
 * and settings for a fast render, and each test changes only the settings it is about. Most tests
 * call `render` directly with a recording context; the cancellation test goes through
 * `VideoProcessor`, because it has to interrupt a running job. Probing the finished film replaces
 * any comparison of exact bytes.
 */
#include "pipeline/ProjectFile.h"
#include "pipeline/RenderOrchestration.h"
#include "pipeline/VideoProcessor.h"
#include "tools/VideoProcessingError.h"

#include "support/RecordingJobContext.h"
#include "support/TestApplication.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Four small sources: two with sound, one shorter than the segment, one portrait.
class RenderTest : public ::testing::Test {
protected:
  // Runs before each test with a new temporary folder, so no test sees the files of another. The
  // application object has to exist first, because the render starts processes and the last test
  // handles events.
  void SetUp() override {
    ensureCoreApplication();
    input = root.filePath(QStringLiteral("Videos"));
    QDir().mkpath(input);
    QDir().mkpath(root.filePath(QStringLiteral("Film")));
    TestMedia::makeVideo(input + QStringLiteral("/Baby 1 Wochen alt.mp4"), 3, 160, 120, 30, true);
    TestMedia::makeVideo(input + QStringLiteral("/Baby 2 Wochen alt.mp4"), 1.5, 160, 120, 30, true);
    TestMedia::makeVideo(input + QStringLiteral("/Baby 3 Wochen alt.mov"), 3, 120, 160, 25, false);
    TestMedia::makeVideo(input + QStringLiteral("/Baby 10 Wochen alt.mkv"), 2.5, 200, 150, 30,
                         false);
    output = root.filePath(QStringLiteral("Film/Nelvo_Miravel.mp4"));
    settings.inputFolder = input;
    settings.outputFile = output;
    settings.videoEncoder = VideoEncoder::x264;
    settings.outputFormat = OutputFormat::keepOriginal;
    settings.segmentLength = 2;
    settings.targetClipLength = 1;
    // Without a transition the clips are simply joined one after another, the only mode here in
    // which the film is expected to have sound.
    settings.transitionLength = 0;
    settings.fps = 15;
  }

  // Companion files share the film's name and folder and differ only in the extension.
  QString siblingWithExtension(const QString &extension) const {
    return pathWithReplacedExtension(output, extension);
  }

  QTemporaryDir root;
  QString input;
  QString output;
  RenderSettings settings;
};

} // namespace

TEST_F(RenderTest, ConcatenatedRenderWithSoundKeepsTheReviewCache) {
  settings.removeAudio = false;
  RecordingJobContext context;
  const RenderOutcome outcome = render(context, settings, std::nullopt);

  EXPECT_EQ(outcome.outputURL, output);
  const TestMedia::MediaInfo film = TestMedia::probe(output);
  // Four clips of 1 s each give 4 s; even the 1.5 s source fills its full second. The tolerance is
  // one frame at 15 fps plus 0.05 s for container rounding.
  EXPECT_NEAR(film.durationSeconds, 4.0, 1.0 / 15 + 0.05);
  EXPECT_EQ(film.width, 160);
  EXPECT_EQ(film.height, 120);
  EXPECT_DOUBLE_EQ(film.framesPerSecond, 15);
  EXPECT_TRUE(film.hasAudio);

  // This test leaves `keepRenderCacheForReview` at its default and expects the cache beside the
  // film.
  const QString cache = siblingWithExtension(QStringLiteral("miravel-cache"));
  ASSERT_EQ(outcome.project.clips.size(), 4u);
  EXPECT_EQ(outcome.project.cacheDirectoryPath, cache);
  for (std::size_t i = 0; i < 4; ++i) {
    const MiravelProjectClip &clip = outcome.project.clips[i];
    EXPECT_EQ(clip.index, std::int64_t(i + 1));
    EXPECT_EQ(clip.normalizedClipPath,
              cache + QStringLiteral("/clip_%1.mp4").arg(i + 1, 4, 10, QLatin1Char('0')));
    EXPECT_TRUE(QFile::exists(clip.normalizedClipPath));
    EXPECT_FALSE(clip.needsRender);
  }
  EXPECT_EQ(outcome.project.clips[3].displayName, QStringLiteral("Baby 10 Wochen alt.mkv"))
      << "digit runs are ordered by value";
  EXPECT_EQ(outcome.project.clips[3].ageWeeks, 10);
  EXPECT_DOUBLE_EQ(outcome.project.clips[1].segmentLength, 1.5)
      << "a short source gives all it has";

  QString error;
  const std::optional<MiravelProject> saved =
      readProjectFile(siblingWithExtension(QStringLiteral("miravel-project.json")), &error);
  ASSERT_TRUE(saved.has_value()) << error.toStdString();
  // Reading the file back must give the same project, so a field lost on writing or reading shows
  // up here.
  EXPECT_EQ(*saved, outcome.project);
  EXPECT_TRUE(QFile::exists(siblingWithExtension(QStringLiteral("miravel-report.txt"))));

  const QStringList messages = context.messages();
  EXPECT_TRUE(messages.contains(QStringLiteral("4 Video(s) gefunden.")));
  EXPECT_TRUE(messages.contains(QStringLiteral("Zielauflösung der Zwischenclips: 160x120")));
  EXPECT_TRUE(messages.contains(QStringLiteral("Temporärer Ordner: ") + cache));
  EXPECT_EQ(messages.last(), QStringLiteral("Projektdatei: ") +
                                 siblingWithExtension(QStringLiteral("miravel-project.json")));
}

TEST_F(RenderTest, CrossfadedRenderHasNoSoundAndLeavesNoWorkingFolder) {
  settings.transitionLength = 0.4;
  settings.keepRenderCacheForReview = false;
  settings.removeAudio = false;
  RecordingJobContext context;
  const RenderOutcome outcome = render(context, settings, std::nullopt);

  const TestMedia::MediaInfo film = TestMedia::probe(output);
  // Each of the three transitions overlaps two clips by 0.4 s: 4 - 1.2 = 2.8 s.
  EXPECT_NEAR(film.durationSeconds, 4 * 1.0 - 3 * 0.4, 1.0 / 15 + 0.05);
  // Sound is missing although `removeAudio` is false: the crossfade decides this, not the setting.
  EXPECT_FALSE(film.hasAudio);
  // The project still names the working folder after its removal, so the path alone does not mean
  // that the clips exist.
  EXPECT_FALSE(QDir(outcome.project.cacheDirectoryPath).exists());
  EXPECT_TRUE(outcome.project.cacheDirectoryPath.startsWith(QDir::tempPath() +
                                                            QStringLiteral("/Miravel-")));
  EXPECT_TRUE(QFile::exists(siblingWithExtension(QStringLiteral("miravel-project.json"))));
  EXPECT_FALSE(QDir(siblingWithExtension(QStringLiteral("miravel-cache"))).exists());
}

TEST_F(RenderTest, KeptIntermediateFilesLieBesideTheOutput) {
  settings.keepRenderCacheForReview = false;
  settings.keepIntermediateClips = true;
  RecordingJobContext context;
  const RenderOutcome outcome = render(context, settings, std::nullopt);
  const QFileInfo folder(outcome.project.cacheDirectoryPath);
  // Kept files go next to the film, not into the system's temporary folder as in the test before.
  EXPECT_EQ(folder.absolutePath(), QFileInfo(output).absolutePath());
  EXPECT_TRUE(folder.fileName().startsWith(QStringLiteral("Miravel-")));
  EXPECT_TRUE(QFile::exists(outcome.project.clips[0].normalizedClipPath));
}

TEST_F(RenderTest, FreshRenderReplacesAnOldCache) {
  const QString cache = siblingWithExtension(QStringLiteral("miravel-cache"));
  QDir().mkpath(cache);
  // Four sources write clips 1 to 4 only, so number 9 can disappear only if the old cache is
  // cleared, not by being overwritten.
  QFile stale(cache + QStringLiteral("/clip_0009.mp4"));
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  RecordingJobContext context;
  render(context, settings, std::nullopt);
  EXPECT_FALSE(QFile::exists(cache + QStringLiteral("/clip_0009.mp4")));
}

TEST_F(RenderTest, FolderWithoutVideosFailsWithoutTouchingTheOutputFolder) {
  const QString empty = root.filePath(QStringLiteral("leer"));
  QDir().mkpath(empty);
  settings.inputFolder = empty;
  RecordingJobContext context;
  try {
    render(context, settings, std::nullopt);
    // `FAIL` returns from the test instead of throwing, so the handler below does not catch it.
    FAIL() << "expected noVideosFound";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error.kind(), VideoProcessingError::Kind::noVideosFound);
  }
  EXPECT_FALSE(QFile::exists(output));
}

TEST_F(RenderTest, InvalidSettingsFailBeforeAnythingRuns) {
  // Equal to the target length of 1, the smallest value that is refused, since the transition must
  // be shorter than the clip.
  settings.transitionLength = 1;
  RecordingJobContext context;
  try {
    render(context, settings, std::nullopt);
    FAIL() << "expected invalidSettings";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error.description(),
              QStringLiteral("Die Übergangslänge muss kleiner als die Ziellänge pro Clip sein."));
  }
  // No message at all shows that the check comes before the first step of the render.
  EXPECT_TRUE(context.messages().isEmpty());
}

TEST_F(RenderTest, CancelledRenderLeavesNoChildAndNoWorkingFolder) {
  settings.segmentLength = 3;
  VideoProcessor controller;
  controller.start(settings);
  QElapsedTimer timer;
  timer.start();
  // Waits until the first clip is being normalized, so that the cancellation hits a job with a
  // process and a folder. Events must be processed meanwhile, or the log would not fill; the 20 s
  // limit keeps a failed start from hanging the test.
  while (controller.logs().filter(QStringLiteral("Normalisiere")).isEmpty() &&
         timer.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  ASSERT_TRUE(controller.temporaryDirectory().has_value());
  // Copied before cancelling, since the path is needed afterwards to check that the folder is
  // gone.
  const QString folder = *controller.temporaryDirectory();
  controller.cancel();
  // Cancelling only requests the end. The checks below hold once the job has finished and cleaned
  // up.
  controller.waitForJob();
  EXPECT_EQ(controller.state(), RenderState::cancelled());
  EXPECT_FALSE(controller.service().hasRunningProcess());
  EXPECT_FALSE(QDir(folder).exists());
  // A cancellation is the user's wish and must not appear in the log as an error.
  EXPECT_TRUE(controller.logs().filter(QStringLiteral("Fehler:")).isEmpty());
}
