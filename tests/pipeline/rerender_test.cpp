/*
 * Renders a small film for real before each test, then opens its saved project in a fresh
 * VideoProcessor, changes something and renders again. What was reused and what was made anew is
 * read from the log, from the project file on disk and by probing the film. The jobs run in the
 * background, so waitForJob has to come before a look at the state, the log or the files. Because
 * the first VideoProcessor is gone by then, the tests depend on what was saved and not on memory.
 */
#include "pipeline/ProjectFile.h"
#include "pipeline/VideoProcessor.h"

#include "support/TestApplication.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList messagesContaining(const QStringList &logs, const QString &text) {
  // Lines that begin with "[" carry a time; raw tool output does not and is passed over, even when
  // it contains the text. The time is cut off up to the first "] ", so "[10:00:00] Cache
  // verwendet: x" becomes "Cache verwendet: x" and can be compared exactly.
  QStringList found;
  for (const QString &line : logs) {
    const qsizetype at = line.indexOf(text);
    if (at >= 0 && line.startsWith(QLatin1Char('['))) {
      found.append(line.mid(line.indexOf(QStringLiteral("] ")) + 2));
    }
  }
  return found;
}

// A rendered film of three clips with its review cache; the third day has two takes.
class RerenderTest : public ::testing::Test {
protected:
  // A failed ASSERT in here makes the test framework skip the test body, so no test runs on a
  // half-made film.
  void SetUp() override {
    ensureCoreApplication();
    const QString input = root.filePath(QStringLiteral("Videos"));
    QDir().mkpath(input);
    TestMedia::makeVideo(input + QStringLiteral("/Baby 1 Wochen alt.mp4"), 3, 160, 120, 30);
    // Four seconds long so that a test can move this clip's start to 2.5 s: with the segment
    // length of 1.5 s it then ends exactly at the end of the video.
    TestMedia::makeVideo(input + QStringLiteral("/Baby 2 Wochen alt.mp4"), 4, 160, 120, 30);
    TestMedia::makeVideo(input + QStringLiteral("/Baby 3 Wochen alt 01.mp4"), 3, 160, 120, 30);
    TestMedia::makeVideo(input + QStringLiteral("/Baby 3 Wochen alt 02.mp4"), 2, 160, 120, 30);
    output = root.filePath(QStringLiteral("film.mp4"));
    settings.inputFolder = input;
    settings.outputFile = output;
    settings.videoEncoder = VideoEncoder::x264;
    settings.outputFormat = OutputFormat::keepOriginal;
    settings.segmentLength = 1.5;
    // With no transitions below, three clips of one second add up to a film of 3.0 s, the length
    // checked after a new render.
    settings.targetClipLength = 1;
    settings.transitionLength = 0;
    settings.fps = 15;

    VideoProcessor first;
    first.start(settings);
    first.waitForJob();
    ASSERT_EQ(first.state(), RenderState::finished(output)) << first.state().payload.toStdString();
  }

  QString projectFile() const { return projectFilePath(output); }

  // Reads the file anew on each call, so it shows what was saved at that moment. A file that
  // cannot be read gives a project without clips.
  MiravelProject onDisk() const {
    QString error;
    return readProjectFile(projectFile(), &error).value_or(MiravelProject{});
  }

  // The framework builds a new fixture per test, so each test has its own folder, and it is
  // deleted with the fixture.
  QTemporaryDir root;
  QString output;
  RenderSettings settings;
};

} // namespace

TEST_F(RerenderTest, RendersOnlyTheMovedAndSwitchedClips) {
  VideoProcessor controller;
  ASSERT_TRUE(controller.loadProject(projectFile()).has_value());
  // A copy, so the ids and the other take stay as loaded while the controller changes its own
  // project.
  const MiravelProject loaded = *controller.project();
  ASSERT_EQ(loaded.clips.size(), 3u);
  ASSERT_TRUE(loaded.clips[2].variants.has_value());
  const MiravelClipVariant otherTake = loaded.clips[2].variants->at(1);
  ASSERT_EQ(otherTake.displayName, QStringLiteral("Baby 3 Wochen alt 02.mp4"));

  // Two kinds of change, a moved start and a switched source file. Both must mark their clip for
  // rendering and reach the disk before any render is asked for.
  controller.updateClip(loaded.clips[1].id, 2.5);
  controller.switchClip(loaded.clips[2].id, otherTake);
  controller.waitForJob();
  EXPECT_TRUE(onDisk().clips[1].needsRender) << "every change is saved";
  EXPECT_EQ(onDisk().clips[2].sourcePath, otherTake.sourcePath);

  controller.rerenderProject(settings);
  controller.waitForJob();
  ASSERT_EQ(controller.state(), RenderState::finished(output)) << controller.state().payload.toStdString();

  // The untouched first clip is the one cache hit, and the two changed clips are cut again.
  EXPECT_EQ(messagesContaining(controller.logs(), QStringLiteral("Cache verwendet: ")),
            QStringList{QStringLiteral("Cache verwendet: Baby 1 Wochen alt.mp4 -> clip_0001.mp4")});
  EXPECT_EQ(messagesContaining(controller.logs(), QStringLiteral("Normalisiere ")).size(), 2);
  EXPECT_NEAR(TestMedia::probe(output).durationSeconds, 3.0, 0.1);

  const MiravelProject saved = onDisk();
  EXPECT_DOUBLE_EQ(saved.clips[1].segmentStart, 2.5);
  EXPECT_EQ(saved.clips[2].displayName, QStringLiteral("Baby 3 Wochen alt 02.mp4"));
  for (const MiravelProjectClip &clip : saved.clips) {
    EXPECT_FALSE(clip.needsRender);
  }
  // The project in memory and the saved one must agree, or the next change would write old values
  // back.
  EXPECT_EQ(*controller.project(), saved);
}

TEST_F(RerenderTest, ChangedFrameRateRendersEveryClipAgain) {
  VideoProcessor controller;
  ASSERT_TRUE(controller.loadProject(projectFile()).has_value());
  // The film was made with 15 frames per second. The rate is part of every cached clip, so none
  // can be reused, and the log explains this once instead of once per clip.
  settings.fps = 10;
  controller.rerenderProject(settings);
  controller.waitForJob();
  ASSERT_EQ(controller.state(), RenderState::finished(output)) << controller.state().payload.toStdString();
  EXPECT_TRUE(messagesContaining(controller.logs(), QStringLiteral("Cache verwendet: ")).isEmpty());
  EXPECT_EQ(messagesContaining(controller.logs(), QStringLiteral("Clip-Einstellungen")).size(), 1);
  EXPECT_DOUBLE_EQ(TestMedia::probe(output).framesPerSecond, 10);
}

TEST_F(RerenderTest, DeletedCacheIsRebuiltOnTheNextRender) {
  {
    // The inner block ends this controller before the next one loads the project, so knowledge of
    // the deleted cache has to come from the disk.
    VideoProcessor controller;
    ASSERT_TRUE(controller.loadProject(projectFile()).has_value());
    controller.confirmProjectAndDeleteCache();
    controller.waitForJob();
    EXPECT_FALSE(QDir(controller.project()->cacheDirectoryPath).exists());
  }
  VideoProcessor controller;
  ASSERT_TRUE(controller.loadProject(projectFile()).has_value());
  // The missing clips are noticed while loading, before a render starts, and they produce a hint
  // and not a failure.
  EXPECT_EQ(messagesContaining(controller.logs(), QStringLiteral("Hinweis: Einige Cache-Clips fehlen")).size(), 1);
  controller.rerenderProject(settings);
  controller.waitForJob();
  ASSERT_EQ(controller.state(), RenderState::finished(output)) << controller.state().payload.toStdString();
  EXPECT_EQ(messagesContaining(controller.logs(), QStringLiteral("Normalisiere ")).size(), 3);
}

TEST_F(RerenderTest, ProjectCannotDirectClipFilesOutsideTheCache) {
  MiravelProject tampered = onDisk();
  const QString victim = root.filePath(QStringLiteral("wichtig.mp4"));
  QFile file(victim);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("Daten des Nutzers");
  file.close();
  // The project now names a user's file, outside the cache, as the place of the first clip. A
  // render that took this path at its word would overwrite that file.
  tampered.clips[0].normalizedClipPath = victim;
  saveProject(tampered, [](const QString &) {});

  VideoProcessor controller;
  ASSERT_TRUE(controller.loadProject(projectFile()).has_value());
  controller.rerenderProject(settings);
  controller.waitForJob();
  ASSERT_EQ(controller.state(), RenderState::finished(output)) << controller.state().payload.toStdString();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The render succeeds, the file keeps its content, and the saved project below points into the
  // cache folder beside the film again.
  EXPECT_EQ(file.readAll(), QByteArray("Daten des Nutzers"));
  EXPECT_TRUE(onDisk().clips[0].normalizedClipPath.startsWith(
      pathWithReplacedExtension(output, QStringLiteral("miravel-cache")) + QStringLiteral("/clip_")));
}

TEST_F(RerenderTest, ProjectWithoutClipsFailsWithNoVideosFound) {
  MiravelProject empty = onDisk();
  empty.clips.clear();
  saveProject(empty, [](const QString &) {});
  VideoProcessor controller;
  // Loading a project without clips works; it is the render that fails.
  ASSERT_TRUE(controller.loadProject(projectFile()).has_value());
  controller.rerenderProject(settings);
  controller.waitForJob();
  EXPECT_EQ(controller.state(),
            RenderState::failed(QStringLiteral(
                "Im gewählten Ordner wurden keine unterstützten Videodateien gefunden.")));
}
