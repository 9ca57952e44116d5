/*
 * Checks what updating a project from its video folder may change, and what has to stay as it was
 * when the update is stopped, refused or unable to write. Most tests load the saved project into a
 * VideoProcessor, start the update as a job and wait for it; others call the update function
 * directly to look at the returned project or to hand it an altered one. The fixture's project
 * lists two clips while the folder holds three videos, so an update has one clip to add. Snapshots
 * of project, project file and cache taken beforehand are compared afterwards.
 */
#include "pipeline/ProjectFile.h"
#include "pipeline/ProjectUpdate.h"
#include "render/OutputLock.h"
#include "render/VideoProcessor.h"

#include "settings/QStringPrinter.h"
#include "support/BlockingStandIn.h"
#include "support/FileContents.h"
#include "support/ProjectLoading.h"
#include "support/RecordingJobContext.h"
#include "support/TestApplication.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using FileContents::fileBytes;
using FileContents::folderContents;

namespace {

// A reviewed film of two days with its cache; a third day has since been added to its folder.
class ProjectUpdateJobTest : public ::testing::Test {
protected:
  // Order matters here: the project is saved between making the first two videos and the third, so
  // the third lies in the folder without being listed. The film itself is not created, as the
  // tests need nothing but its path, from which the places of cache and project file follow.
  void SetUp() override {
    ensureCoreApplication();
    input = root.filePath(QStringLiteral("Videos"));
    output = root.filePath(QStringLiteral("film.mp4"));
    cache = renderCacheFolderPath(output);
    QDir().mkpath(input);
    QDir().mkpath(cache);
    MiravelProject project;
    project.outputFilePath = output;
    project.cacheDirectoryPath = cache;
    project.targetWidth = 160;
    project.targetHeight = 120;
    project.inputFolderPath = input;
    for (int weeks : {1, 2}) {
      const QString name = QStringLiteral("a %1 Wochen alt.mp4").arg(weeks);
      TestMedia::makeVideo(QDir(input).filePath(name), 2, 160, 120, 15);
      MiravelProjectClip clip;
      clip.id = QUuid::createUuid();
      clip.index = weeks;
      clip.sourcePath = QDir(input).filePath(name);
      clip.displayName = name;
      clip.duration = 2;
      clip.width = 160;
      clip.height = 120;
      clip.segmentLength = 1;
      clip.normalizedClipPath = QDir(cache).filePath(QStringLiteral("clip_000%1.mp4").arg(weeks));
      QFile cached(clip.normalizedClipPath);
      ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
      // Plain text stands in for the cut clip. The tests compare names and contents of cache files
      // and do not decode them.
      cached.write("geschnittener Clip");
      project.clips.push_back(clip);
    }
    // Any line that saving reports fails the test, so a project that was not stored properly is
    // noticed here and not as a puzzling result later.
    saveProject(project, [](const QString &line) { ADD_FAILURE() << line.toStdString(); });
    TestMedia::makeVideo(QDir(input).filePath(newVideo), 2, 160, 120, 15);

    settings.inputFolder = input;
    settings.outputFile = output;
    // One second out of each two-second video leaves a choice of where the window starts, which
    // the test of the new clip's window relies on.
    settings.segmentLength = 1;
    settings.targetClipLength = 0.5;
    settings.transitionLength = 0;
    settings.fps = 10;
  }

  const QString newVideo = QStringLiteral("a 3 Wochen alt.mp4");
  QTemporaryDir root;
  QString input;
  QString output;
  QString cache;
  RenderSettings settings;
};

} // namespace

TEST_F(ProjectUpdateJobTest, StopDuringTheProbeOfANewVideoCancelsTheUpdate) {
  // Takes ffprobe's place and is told the new video's name, so that the probe hangs at a known
  // point and the stop does not depend on timing.
  const BlockingStandIn ffprobe(root.path(), QStringLiteral("ffprobe"), newVideo);
  settings.ffprobeExecutable = ffprobe.path();
  VideoProcessor controller;
  ASSERT_TRUE(loadProjectAndWait(controller, projectFilePath(output)));
  const MiravelProject before = *controller.project();
  const QByteArray fileBefore = fileBytes(projectFilePath(output));

  controller.updateProjectFromFolder(settings, input);
  ASSERT_TRUE(ffprobe.waitUntilBlocked()) << "the new video was never probed";
  controller.cancel();
  controller.waitForJob();

  EXPECT_EQ(controller.state(), RenderState::cancelled());
  EXPECT_EQ(controller.progressText(), QStringLiteral("Abgebrochen"));
  EXPECT_TRUE(controller.logs().filter(QStringLiteral("Projekt aktualisiert")).isEmpty());
  EXPECT_TRUE(controller.logs().filter(QStringLiteral("nicht lesbar")).isEmpty())
      << "a stopped probe is no unreadable file";
  EXPECT_FALSE(controller.warningText().has_value());
  // The controller still shows the project as loaded; a half-made update must not reach the window
  // or the disk.
  EXPECT_EQ(*controller.project(), before);
  EXPECT_TRUE(fileBytes(projectFilePath(output)) == fileBefore) << "the project file changed";
  EXPECT_FALSE(controller.service().hasRunningProcess());
}

TEST_F(ProjectUpdateJobTest, AnUpdateOfALockedOutputFailsAtOnceAndChangesNothing) {
  // With its source gone, the first clip would be dropped and its cached file with it. An update
  // that ignored the lock would thus leave visible traces in the project and the cache.
  ASSERT_TRUE(QFile::remove(QDir(input).filePath(QStringLiteral("a 1 Wochen alt.mp4"))));
  const QString probed = root.filePath(QStringLiteral("probed"));
  // Each call leaves a line in a file and then fails, so the mere existence of that file proves
  // that something was probed.
  settings.ffprobeExecutable =
      TestMedia::writeScript(root.filePath(QStringLiteral("ffprobe")),
                             QStringLiteral("echo \"$@\" >> '%1'\nexit 1").arg(probed));
  VideoProcessor controller;
  ASSERT_TRUE(loadProjectAndWait(controller, projectFilePath(output)));
  const MiravelProject before = *controller.project();
  const QByteArray fileBefore = fileBytes(projectFilePath(output));
  const std::map<QString, QString> cacheBefore = folderContents(cache);

  // Taken after loading, so that the update alone meets it, and held until the test ends because
  // the lock lives as long as this object.
  const OutputLock otherRender(output);
  controller.updateProjectFromFolder(settings, input);
  controller.waitForJob();

  EXPECT_EQ(controller.state(),
            RenderState::failed(
                QStringLiteral("Die Output-Datei %1 wird gerade von einem anderen Render erstellt. "
                               "Bitte warte, bis er beendet ist, oder wähle eine andere "
                               "Output-Datei.")
                    .arg(output)));
  EXPECT_FALSE(QFile::exists(probed)) << "nothing is measured before the lock is taken";
  EXPECT_EQ(*controller.project(), before);
  EXPECT_TRUE(fileBytes(projectFilePath(output)) == fileBefore) << "the project file changed";
  EXPECT_EQ(folderContents(cache), cacheBefore);
}

TEST_F(ProjectUpdateJobTest, AnUpdateThatCannotBeWrittenFailsAndKeepsTheCachedClips) {
  // Makes the first cached clip superfluous, so the update has a file to delete. Deleting has to
  // wait until the new project is written: here the write fails, and the project still in use goes
  // on listing that clip.
  ASSERT_TRUE(QFile::remove(QDir(input).filePath(QStringLiteral("a 1 Wochen alt.mp4"))));
  VideoProcessor controller;
  ASSERT_TRUE(loadProjectAndWait(controller, projectFilePath(output)));
  const MiravelProject before = *controller.project();
  const std::map<QString, QString> cacheBefore = folderContents(cache);
  // Where the file should go there is a folder now, which no file can replace.
  ASSERT_TRUE(QFile::remove(projectFilePath(output)));
  ASSERT_TRUE(QDir().mkpath(projectFilePath(output)));

  controller.updateProjectFromFolder(settings, input);
  controller.waitForJob();

  ASSERT_EQ(controller.state().kind, RenderState::Kind::failed);
  // The message has to name the path that could not be written; the rest of its wording is left
  // open.
  EXPECT_TRUE(controller.state().failureMessage.contains(projectFilePath(output)))
      << controller.state().failureMessage.toStdString();
  EXPECT_TRUE(controller.logs().filter(QStringLiteral("Projekt aktualisiert")).isEmpty());
  EXPECT_EQ(*controller.project(), before);
  EXPECT_EQ(folderContents(cache), cacheBefore) << "a clip the old project file lists was deleted";
}

// The update keeps its own rule, whoever hands it the project: it deletes only inside the cache of
// the output it works for, never in another film's cache that a project file names.
TEST_F(ProjectUpdateJobTest, AnUpdateDeletesNothingInTheCacheOfAnotherFilm) {
  // Gives the update a clip to drop, without which an untouched cache would prove nothing.
  ASSERT_TRUE(QFile::remove(QDir(input).filePath(QStringLiteral("a 1 Wochen alt.mp4"))));
  const QString otherCache = renderCacheFolderPath(root.filePath(QStringLiteral("anderer.mp4")));
  // The cache now carries the name belonging to another output, while the settings still name
  // film.mp4. The project read below is pointed at it in memory, clip by clip, with the file names
  // kept.
  ASSERT_TRUE(QDir().rename(cache, otherCache));
  QString error;
  std::optional<MiravelProject> project = readProjectFile(projectFilePath(output), &error);
  ASSERT_TRUE(project.has_value()) << error.toStdString();
  project->cacheDirectoryPath = otherCache;
  for (MiravelProjectClip &clip : project->clips) {
    clip.normalizedClipPath =
        QDir(otherCache).filePath(QFileInfo(clip.normalizedClipPath).fileName());
  }
  const std::map<QString, QString> otherBefore = folderContents(otherCache);

  RecordingJobContext context;
  // Called directly, without the controller, so that nothing between loading and updating can
  // correct the foreign cache path first.
  const MiravelProject updated = updateProjectFromFolder(
      context, settings, *project, TestMedia::toolPath(QStringLiteral("ffprobe")), input);

  // Two clips, minus the one whose source was removed, plus the new video. This shows that the
  // clip was really dropped although its cached file stays.
  EXPECT_EQ(updated.clips.size(), 2U) << "one clip left, one new";
  EXPECT_EQ(folderContents(otherCache), otherBefore);
}

// The window loads a film folder moved as a whole where it lies now: its clips are found there and
// an update writes there, nothing at the place the project file recorded.
TEST_F(ProjectUpdateJobTest, AFilmFolderMovedAsAWholeIsUpdatedWhereItLiesNow) {
  // Project file and cache move together, while the source videos stay where they are. The new
  // names are spelled out, so the test also pins how both are derived from the film's name.
  const QDir moved(root.filePath(QStringLiteral("Archiv")));
  ASSERT_TRUE(QDir().mkpath(moved.path()));
  const QString movedProject = moved.filePath(QStringLiteral("film.miravel-project.json"));
  const QString movedCache = moved.filePath(QStringLiteral("film.miravel-cache"));
  ASSERT_TRUE(QFile::rename(projectFilePath(output), movedProject));
  ASSERT_TRUE(QDir().rename(cache, movedCache));

  VideoProcessor controller;
  ASSERT_TRUE(loadProjectAndWait(controller, movedProject));
  // No film exists at either place, so this path has to come from where the project file lies now,
  // not from the one recorded in it.
  EXPECT_EQ(controller.project()->outputFilePath, moved.filePath(QStringLiteral("film.mp4")));
  EXPECT_EQ(controller.project()->cacheDirectoryPath, movedCache);
  for (const MiravelProjectClip &clip : controller.project()->clips) {
    EXPECT_EQ(QFileInfo(clip.normalizedClipPath).absolutePath(), movedCache);
  }
  EXPECT_TRUE(controller.logs().filter(QStringLiteral("Cache-Clips fehlen")).isEmpty());

  // The settings still name the old output. The update has to follow the loaded project instead,
  // or the checks below would find a project file or a cache at the old place.
  controller.updateProjectFromFolder(settings, input);
  controller.waitForJob();
  ASSERT_EQ(controller.state().kind, RenderState::Kind::finished)
      << controller.state().failureMessage.toStdString();
  QString error;
  const std::optional<MiravelProject> updated = readProjectFile(movedProject, &error);
  ASSERT_TRUE(updated.has_value()) << error.toStdString();
  // Nothing was removed from the input folder, so both old clips stay and the third joins them.
  EXPECT_EQ(updated->clips.size(), 3U);
  EXPECT_FALSE(QFileInfo::exists(projectFilePath(output))) << "the recorded place was written to";
  EXPECT_FALSE(QFileInfo::exists(cache));
}

// The new clip's window is chosen before the update is planned and reaches its record: the middle
// second of the two-second video, as a fresh render would put it.
TEST_F(ProjectUpdateJobTest, TheNewClipTakesTheWindowChosenForItsSource) {
  QString error;
  const std::optional<MiravelProject> project = readProjectFile(projectFilePath(output), &error);
  ASSERT_TRUE(project.has_value()) << error.toStdString();

  RecordingJobContext context;
  const MiravelProject updated = updateProjectFromFolder(
      context, settings, *project, TestMedia::toolPath(QStringLiteral("ffprobe")), input);

  ASSERT_EQ(updated.clips.size(), 3U);
  EXPECT_EQ(updated.clips[2].displayName, newVideo);
  // The video lasts 2 seconds and the segment 1, so centring it leaves (2 - 1) / 2 = 0.5 seconds
  // before it. The tolerance allows for a measured length slightly off 2.
  EXPECT_NEAR(updated.clips[2].segmentStart, 0.5, 0.01);
  // The cache holds no cut clip for this source yet, so the record has to ask for one.
  EXPECT_TRUE(updated.clips[2].needsRender);
}
