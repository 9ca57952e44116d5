/*
 * Renders a film once in the fixture and then checks what a re-render of its saved project reuses,
 * makes again or refuses to touch. A test usually alters the project, a source, the cache or the
 * settings, loads the project file into a new VideoProcessor, calls rerenderProject and waits for
 * the job. The log tells which way a clip went: "Cache verwendet" for a reused clip,
 * "Normalisiere" for one made again. Project file, cache folder and film lie side by side on disk
 * and have to agree, so tests of stopped or failed renders compare their bytes before and after.
 */
#include "job/WorkingFolders.h"
#include "pipeline/ProjectFile.h"
#include "render/VideoProcessor.h"

#include "support/FileContents.h"
#include "support/PictureSamples.h"
#include "support/ProjectLoading.h"
#include "support/TestApplication.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using FileContents::fileBytes;
using FileContents::treeBytes;

namespace {

QStringList messagesContaining(const QStringList &logs, const QString &text) {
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
  // A failed assertion in here makes googletest skip the test body, so no test runs on a film that
  // was never made. The cache setting stays at its default, under which the clips are kept beside
  // the film.
  void SetUp() override {
    ensureCoreApplication();
    const QString input = root.filePath(QStringLiteral("Videos"));
    QDir().mkpath(input);
    TestMedia::makeVideo(input + QStringLiteral("/Baby 1 Wochen alt.mp4"), 3, 160, 120, 30);
    TestMedia::makeVideo(input + QStringLiteral("/Baby 2 Wochen alt.mp4"), 4, 160, 120, 30);
    TestMedia::makeVideo(input + QStringLiteral("/Baby 3 Wochen alt 01.mp4"), 3, 160, 120, 30);
    // Shares its week with the file above, so the two become one clip with two variants: four
    // sources, three clips.
    TestMedia::makeVideo(input + QStringLiteral("/Baby 3 Wochen alt 02.mp4"), 2, 160, 120, 30);
    output = root.filePath(QStringLiteral("film.mp4"));
    settings.inputFolder = input;
    settings.outputFile = output;
    settings.videoEncoder = VideoEncoder::x264;
    settings.outputFormat = OutputFormat::keepOriginal;
    // A segment of 1.5 s becomes a clip of 1 s: 15 pictures a clip at 15 fps, 45 in the film of
    // three clips.
    settings.segmentLength = 1.5;
    settings.targetClipLength = 1;
    settings.transitionLength = 0;
    settings.fps = 15;

    // Lives only in here, so the tests start from what was saved to disk and not from a controller
    // that remembers the first render.
    VideoProcessor first;
    first.start(settings);
    first.waitForJob();
    ASSERT_EQ(first.state(), RenderState::finished(output))
        << first.state().failureMessage.toStdString();
  }

  QString projectFile() const { return projectFilePath(output); }

  // Reads the file anew on each call, so a test sees what is saved at that moment and not what a
  // controller holds. A file that cannot be read gives a default project.
  MiravelProject onDisk() const {
    QString error;
    return readProjectFile(projectFile(), &error).value_or(MiravelProject{});
  }

  QTemporaryDir root;
  QString output;
  RenderSettings settings;
};

} // namespace

TEST_F(RerenderTest, RendersOnlyTheMovedAndSwitchedClips) {
  VideoProcessor controller;
  ASSERT_TRUE(loadProjectAndWait(controller, projectFile()));
  // A copy: the controller's own project changes with the edits below, while the ids and the take
  // are still needed from the state before them.
  const MiravelProject loaded = *controller.project();
  ASSERT_EQ(loaded.clips.size(), 3u);
  ASSERT_TRUE(loaded.clips[2].variants.has_value());
  const MiravelClipVariant otherTake = loaded.clips[2].variants->at(1);
  ASSERT_EQ(otherTake.displayName, QStringLiteral("Baby 3 Wochen alt 02.mp4"));

  // The source lasts 4 s, so a segment of 1.5 s starting at 2.5 s just reaches its end.
  controller.updateClip(loaded.clips[1].id, 2.5);
  controller.switchClip(loaded.clips[2].id, otherTake, settings);
  // Both edits are saved by the time this returns; the file is read straight afterwards.
  controller.waitForJob();
  EXPECT_TRUE(onDisk().clips[1].needsRender) << "every change is saved";
  EXPECT_EQ(onDisk().clips[2].sourcePath, otherTake.sourcePath);

  controller.rerenderProject(settings);
  controller.waitForJob();
  ASSERT_EQ(controller.state(), RenderState::finished(output))
      << controller.state().failureMessage.toStdString();

  // Comparing the whole list shows that the first clip was reused and that neither of the two
  // edited ones was.
  EXPECT_EQ(messagesContaining(controller.logs(), QStringLiteral("Cache verwendet: ")),
            QStringList{QStringLiteral("Cache verwendet: Baby 1 Wochen alt.mp4 -> clip_0001.mp4")});
  EXPECT_EQ(messagesContaining(controller.logs(), QStringLiteral("Normalisiere ")).size(), 2);
  // Three clips of 1 s: the edits change where a clip comes from, not how long it is.
  EXPECT_NEAR(TestMedia::probe(output).durationSeconds, 3.0, 0.1);

  const MiravelProject saved = onDisk();
  EXPECT_DOUBLE_EQ(saved.clips[1].segmentStart, 2.5);
  EXPECT_EQ(saved.clips[2].displayName, QStringLiteral("Baby 3 Wochen alt 02.mp4"));
  for (const MiravelProjectClip &clip : saved.clips) {
    EXPECT_FALSE(clip.needsRender);
  }
  // The controller and the file must agree after the render, or the next edit would be saved on
  // top of an outdated project.
  EXPECT_EQ(*controller.project(), saved);
}

TEST_F(RerenderTest, AGoneSourceIsSkippedAndOnlyAFilmWithoutAnyUsableSourceFails) {
  const QString input = *settings.inputFolder;
  VideoProcessor controller;
  ASSERT_TRUE(loadProjectAndWait(controller, projectFile()));
  const MiravelProject loaded = *controller.project();
  controller.updateClip(loaded.clips[1].id, 0.5);
  controller.updateClip(loaded.clips[2].id, 0.5);
  // The second clip was marked for rendering just before, so its cached file no longer fits and
  // cannot stand in for the lost source.
  ASSERT_TRUE(QFile::remove(input + QStringLiteral("/Baby 2 Wochen alt.mp4")));

  controller.rerenderProject(settings);
  controller.waitForJob();
  ASSERT_EQ(controller.state(), RenderState::finished(output))
      << controller.state().failureMessage.toStdString();
  EXPECT_EQ(
      messagesContaining(controller.logs(), QStringLiteral("Übersprungen: ")),
      QStringList{QStringLiteral("Warnung: Übersprungen: Baby 2 Wochen alt.mp4 (nicht lesbar)")});
  EXPECT_EQ(controller.warningText(), QStringLiteral("1 Datei(en) übersprungen, siehe Log."));
  // The film is made of two clips of 1 s, the untouched first one from the cache and the third
  // made again.
  EXPECT_NEAR(TestMedia::probe(output).durationSeconds, 2.0, 0.1);
  QFile report(root.filePath(QStringLiteral("film.miravel-report.txt")));
  ASSERT_TRUE(report.open(QIODevice::ReadOnly));
  EXPECT_TRUE(
      QString::fromUtf8(report.readAll())
          .contains(QStringLiteral("\nÜbersprungene Dateien:\n"
                                   "Übersprungen: Baby 2 Wochen alt.mp4 (nicht lesbar)\n")));
  // The clip stays in the project, still to be rendered once its source is back.
  const MiravelProject saved = onDisk();
  ASSERT_EQ(saved.clips.size(), 3u);
  EXPECT_TRUE(saved.clips[1].needsRender);
  EXPECT_DOUBLE_EQ(saved.clips[1].segmentStart, 0.5);
  EXPECT_FALSE(saved.clips[2].needsRender);

  // With every source that is still to be rendered gone and nothing else left, the render fails
  // and names the first of them.
  controller.updateClip(saved.clips[0].id, 0.5);
  // The second clip is still waiting for its lost source from the first half. With the first and
  // third moved as well, there is no clip left that could come from the cache.
  controller.updateClip(saved.clips[2].id, 0.2);
  ASSERT_TRUE(QFile::remove(saved.clips[0].sourcePath));
  ASSERT_TRUE(QFile::remove(saved.clips[2].sourcePath));
  controller.rerenderProject(settings);
  controller.waitForJob();
  EXPECT_EQ(controller.state().kind, RenderState::Kind::failed);
  // The first clip in film order is the one named, although the source of the second has been gone
  // for longer.
  EXPECT_TRUE(controller.state().failureMessage.contains(QStringLiteral("Baby 1 Wochen alt.mp4")))
      << controller.state().failureMessage.toStdString();
}

TEST_F(RerenderTest, ChangedFrameRateRendersEveryClipAgain) {
  VideoProcessor controller;
  ASSERT_TRUE(loadProjectAndWait(controller, projectFile()));
  // The frame rate shapes every clip, so a change from 15 to 10 makes the whole cache unusable
  // although no clip was edited.
  settings.fps = 10;
  controller.rerenderProject(settings);
  controller.waitForJob();
  ASSERT_EQ(controller.state(), RenderState::finished(output))
      << controller.state().failureMessage.toStdString();
  EXPECT_TRUE(messagesContaining(controller.logs(), QStringLiteral("Cache verwendet: ")).isEmpty());
  // The changed settings are reported once for the render and not once for each clip.
  EXPECT_EQ(messagesContaining(controller.logs(), QStringLiteral("Clip-Einstellungen")).size(), 1);
  EXPECT_DOUBLE_EQ(TestMedia::probe(output).framesPerSecond, 10);
}

// ffmpeg writes the header first (+faststart): a clip whose writer was killed still opens and
// names all its frames, but holds only some of them.
TEST_F(RerenderTest, ACachedClipCutShortIsMadeAgainAndTheFilmIsWhole) {
  // The first pass catches the cut clip by its record, the second by counting its pictures. The
  // clip made again in the first pass is whole and is cut again in the second.
  for (const bool recorded : {true, false}) {
    SCOPED_TRACE(recorded ? "clip recorded in the project" : "project file of an older version");
    MiravelProject before = onDisk();
    ASSERT_EQ(before.clips.size(), 3u);
    // A clip of an earlier version has no record to be held to: only a look into it can tell.
    if (!recorded) {
      for (MiravelProjectClip &clip : before.clips) {
        ASSERT_TRUE(clip.madeFrom) << "a made clip is recorded";
        // Without this record the project looks like one that was saved before clips were
        // recorded.
        clip.madeFrom.reset();
      }
      saveProject(before, [](const QString &) {});
    }
    QFile cutClip(before.clips[1].normalizedClipPath);
    // Takes away the last 40 percent of the bytes. The start of the file, with the list of its
    // pictures, stays in place.
    ASSERT_TRUE(cutClip.resize(cutClip.size() * 6 / 10));

    VideoProcessor controller;
    ASSERT_TRUE(loadProjectAndWait(controller, projectFile()));
    controller.rerenderProject(settings);
    controller.waitForJob();
    ASSERT_EQ(controller.state(), RenderState::finished(output))
        << controller.state().failureMessage.toStdString();

    const QStringList remade =
        messagesContaining(controller.logs(), QStringLiteral("Cache-Clip clip_0002.mp4"));
    ASSERT_EQ(remade.size(), 1) << controller.logs().join(QLatin1Char('\n')).toStdString();
    // With a record, the file is seen to have changed since it was made. Without one, its pictures
    // have to be counted; how many survive the cut depends on the encoding, so the test fixes only
    // the words around that number.
    if (recorded) {
      EXPECT_EQ(remade.first(),
                QStringLiteral("Cache-Clip clip_0002.mp4 wird neu erstellt: die Clip-Datei wurde "
                               "verändert, seit sie erstellt wurde"));
    } else {
      EXPECT_TRUE(remade.first().contains(QStringLiteral(
          "Cache-Clip clip_0002.mp4 ist unvollständig und wird neu erstellt: Sie hat ")))
          << remade.first().toStdString();
      EXPECT_TRUE(remade.first().endsWith(QStringLiteral(" statt 15 Bilder.")))
          << remade.first().toStdString();
    }
    // One damaged clip must cost one normalisation and leave the other two in use.
    EXPECT_EQ(messagesContaining(controller.logs(), QStringLiteral("Cache verwendet: ")).size(), 2);
    EXPECT_EQ(messagesContaining(controller.logs(), QStringLiteral("Normalisiere ")).size(), 1);
    EXPECT_EQ(TestMedia::probe(before.clips[1].normalizedClipPath).videoFrameCount, 15);
    // Three clips of 15 pictures. A film joined from the cut clip would hold fewer.
    EXPECT_EQ(TestMedia::probe(output).videoFrameCount, 45);
    EXPECT_FALSE(onDisk().clips[1].needsRender);
    EXPECT_TRUE(onDisk().clips[1].madeFrom) << "the clip made again is recorded again";
    EXPECT_TRUE(onDisk().clips[0].madeFrom)
        << "a reused clip, of an earlier version too, is held to its record from now on";
  }
}

// A source replaced by another recording under the same name (a re-export, a file copied over
// it) must not leave the old recording's clip in the film.
TEST_F(RerenderTest, AClipOfASourceReplacedUnderItsNameIsMadeAgain) {
  const MiravelProject before = onDisk();
  ASSERT_EQ(before.clips.size(), 3u);
  const QString replaced = before.clips[0].sourcePath;
  ASSERT_TRUE(QFile::remove(replaced));
  // Same path, same length and same size of picture; only the frame rate differs, 10 instead of
  // 30. A check by name and duration alone would miss the exchange.
  TestMedia::makeVideo(replaced, before.clips[0].duration, 160, 120, 10);

  VideoProcessor controller;
  ASSERT_TRUE(loadProjectAndWait(controller, projectFile()));
  controller.rerenderProject(settings);
  controller.waitForJob();
  ASSERT_EQ(controller.state(), RenderState::finished(output))
      << controller.state().failureMessage.toStdString();
  const QStringList remade =
      messagesContaining(controller.logs(), QStringLiteral("Cache-Clip clip_0001.mp4"));
  ASSERT_EQ(remade.size(), 1) << controller.logs().join(QLatin1Char('\n')).toStdString();
  // The message about the remade clip names the source, as that is where the change happened.
  EXPECT_TRUE(remade.first().contains(QFileInfo(replaced).fileName()))
      << remade.first().toStdString();
  EXPECT_EQ(messagesContaining(controller.logs(), QStringLiteral("Cache verwendet: ")).size(), 2);
  // The clip has the film's 15 fps, not the 10 of its new source.
  EXPECT_EQ(TestMedia::probe(onDisk().clips[0].normalizedClipPath).videoFrameCount, 15);
}

TEST_F(RerenderTest, DeletedCacheIsRebuiltOnTheNextRender) {
  {
    // Goes out of scope before the project is loaded again, so the second controller learns of the
    // missing cache from the disk alone.
    VideoProcessor controller;
    ASSERT_TRUE(loadProjectAndWait(controller, projectFile()));
    controller.confirmProjectAndDeleteCache();
    controller.waitForJob();
    // The project keeps the path of its cache after the folder is deleted; the next render builds
    // the clips there again.
    EXPECT_FALSE(QDir(controller.project()->cacheDirectoryPath).exists());
  }
  VideoProcessor controller;
  ASSERT_TRUE(loadProjectAndWait(controller, projectFile()));
  // The hint comes from loading the project, before a render has been asked for.
  EXPECT_EQ(
      messagesContaining(controller.logs(), QStringLiteral("Hinweis: Einige Cache-Clips fehlen"))
          .size(),
      1);
  controller.rerenderProject(settings);
  controller.waitForJob();
  ASSERT_EQ(controller.state(), RenderState::finished(output))
      << controller.state().failureMessage.toStdString();
  EXPECT_EQ(messagesContaining(controller.logs(), QStringLiteral("Normalisiere ")).size(), 3);
}

TEST_F(RerenderTest, ProjectCannotDirectClipFilesOutsideTheCache) {
  MiravelProject tampered = onDisk();
  const QString victim = root.filePath(QStringLiteral("wichtig.mp4"));
  QFile file(victim);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("Daten des Nutzers");
  file.close();
  // A project file can be edited by hand or come from elsewhere, so a path in it must not decide
  // which file a render overwrites.
  tampered.clips[0].normalizedClipPath = victim;
  saveProject(tampered, [](const QString &) {});

  VideoProcessor controller;
  ASSERT_TRUE(loadProjectAndWait(controller, projectFile()));
  controller.rerenderProject(settings);
  controller.waitForJob();
  ASSERT_EQ(controller.state(), RenderState::finished(output))
      << controller.state().failureMessage.toStdString();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The render finished, and the file outside the cache still holds what it held before.
  EXPECT_EQ(file.readAll(), QByteArray("Daten des Nutzers"));
  // The saved project names a clip inside the cache again, so the foreign path does not live on in
  // the file.
  EXPECT_TRUE(onDisk().clips[0].normalizedClipPath.startsWith(
      pathWithReplacedExtension(output, QStringLiteral("miravel-cache")) +
      QStringLiteral("/clip_")));
}

TEST_F(RerenderTest, ProjectWithoutClipsFailsWithNoVideosFound) {
  MiravelProject empty = onDisk();
  empty.clips.clear();
  saveProject(empty, [](const QString &) {});
  VideoProcessor controller;
  ASSERT_TRUE(loadProjectAndWait(controller, projectFile()));
  // A project without clips can be loaded; it is the render that refuses it, with the same message
  // as for a folder without videos.
  controller.rerenderProject(settings);
  controller.waitForJob();
  EXPECT_EQ(controller.state(),
            RenderState::failed(QStringLiteral(
                "Im gewählten Ordner wurden keine unterstützten Videodateien gefunden.")));
}

namespace {

// Replaces what the file held before. The bytes are on disk when this returns, because QFile
// closes the file as it goes out of scope. A failed assertion leaves only this helper, not the
// test that called it.
void writeFile(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

} // namespace

TEST_F(RerenderTest, ALinkedCacheIsRefusedAndWhatItPointsToStaysAsItWas) {
  const QString cache = pathWithReplacedExtension(output, QStringLiteral("miravel-cache"));
  const QString userFolder = root.filePath(QStringLiteral("Dokumente"));
  // The real cache becomes the user's folder and a link takes its place, so the clips can still be
  // reached under their usual paths and loading the project finds them.
  ASSERT_TRUE(QDir().rename(cache, userFolder));
  writeFile(userFolder + QStringLiteral("/brief.txt"), "Liebe Oma");
  const QStringList before = QDir(userFolder).entryList(QDir::Files);
  const QByteArray firstClip = fileBytes(userFolder + QStringLiteral("/clip_0001.mp4"));
  ASSERT_TRUE(QFile::link(userFolder, cache));

  VideoProcessor controller;
  ASSERT_TRUE(loadProjectAndWait(controller, projectFile()));
  // Gives the render a reason to write clip_0001.mp4, which through the link would land in the
  // user's folder.
  controller.updateClip(controller.project()->clips[0].id, 0.5);
  controller.rerenderProject(settings);
  controller.waitForJob();

  ASSERT_EQ(controller.state().kind, RenderState::Kind::failed);
  // The message has to name the link itself, so that the user knows what to remove.
  EXPECT_TRUE(controller.state().failureMessage.contains(cache))
      << controller.state().failureMessage.toStdString();
  // Refusing also means not clearing the way: the link stays, and so do the files behind it.
  EXPECT_TRUE(QFileInfo(cache).isSymLink());
  EXPECT_EQ(QDir(userFolder).entryList(QDir::Files), before);
  EXPECT_EQ(fileBytes(userFolder + QStringLiteral("/clip_0001.mp4")), firstClip);
  EXPECT_EQ(fileBytes(userFolder + QStringLiteral("/brief.txt")), QByteArray("Liebe Oma"));
}

TEST_F(RerenderTest, ALinkedClipIsRenderedAgainAndWhatItPointsToIsKept) {
  const QString clip = pathWithReplacedExtension(output, QStringLiteral("miravel-cache")) +
                       QStringLiteral("/clip_0001.mp4");
  const QString victim = root.filePath(QStringLiteral("wichtig.mp4"));
  writeFile(victim, "Daten des Nutzers");
  ASSERT_TRUE(QFile::remove(clip));
  // Here the folder is real and a single clip is the link. Writing to the clip's path would follow
  // it and overwrite the user's file.
  ASSERT_TRUE(QFile::link(victim, clip));

  VideoProcessor controller;
  ASSERT_TRUE(loadProjectAndWait(controller, projectFile()));
  controller.rerenderProject(settings);
  controller.waitForJob();

  ASSERT_EQ(controller.state(), RenderState::finished(output))
      << controller.state().failureMessage.toStdString();
  EXPECT_EQ(fileBytes(victim), QByteArray("Daten des Nutzers"));
  // The link has been replaced by a clip of its own, so the render could finish without touching
  // what the link pointed to.
  EXPECT_FALSE(QFileInfo(clip).isSymLink());
  EXPECT_GT(TestMedia::probe(clip).durationSeconds, 0);
  // The two other clips are ordinary files and are reused; one link does not spoil the whole
  // cache.
  EXPECT_EQ(messagesContaining(controller.logs(), QStringLiteral("Cache verwendet: ")).size(), 2);
}

TEST_F(RerenderTest, ACancelledRerenderKeepsTheCompleteClipsAndTheProjectFile) {
  const QString cache = pathWithReplacedExtension(output, QStringLiteral("miravel-cache"));
  // The second clip's normalisation starts a half-written file and then hangs until stopped.
  settings.ffmpegExecutable = TestMedia::writeScript(
      root.filePath(QStringLiteral("stand-in-ffmpeg")),
      QStringLiteral("for last; do :; done\n"
                     "case \"$last\" in *clip_0002.mp4) printf 'halb' > \"$last\"; echo 'halte an';"
                     " exec sleep 60;; esac\n"
                     "exec '%1' \"$@\"\n")
          .arg(TestMedia::toolPath(QStringLiteral("ffmpeg"))));
  VideoProcessor controller;
  ASSERT_TRUE(loadProjectAndWait(controller, projectFile()));
  controller.updateClip(controller.project()->clips[1].id, 1.0);
  // The move has to be saved before the project file is read, or the comparison at the end would
  // see that save as a change made by the render.
  controller.waitForJob();
  const QByteArray projectBefore = fileBytes(projectFile());
  const QByteArray firstClip = fileBytes(cache + QStringLiteral("/clip_0001.mp4"));
  const QByteArray thirdClip = fileBytes(cache + QStringLiteral("/clip_0003.mp4"));
  // An empty reading here would let the comparison at the end succeed without proving anything.
  ASSERT_FALSE(firstClip.isEmpty());

  controller.rerenderProject(settings);
  QSignalSpy lines(&controller, &VideoProcessor::logLinesAppended);
  while (!controller.logs().contains(QStringLiteral("halte an")) && lines.wait(60000)) {
  }
  // Tells a timeout in the loop above from the line really having appeared.
  ASSERT_TRUE(controller.logs().contains(QStringLiteral("halte an")));
  controller.cancel();
  controller.waitForJob();

  EXPECT_EQ(controller.state(), RenderState::cancelled());
  // The second clip was already marked for rendering and still is, so there is nothing new to
  // save.
  EXPECT_EQ(fileBytes(projectFile()), projectBefore);
  EXPECT_EQ(fileBytes(cache + QStringLiteral("/clip_0001.mp4")), firstClip);
  EXPECT_EQ(fileBytes(cache + QStringLiteral("/clip_0003.mp4")), thirdClip);
  // A half-written clip left in place could later be taken for a finished one.
  EXPECT_FALSE(QFileInfo::exists(cache + QStringLiteral("/clip_0002.mp4")))
      << "the half-written clip is gone";
}

// A re-render in which no clip was finished has changed nothing the project file records: a
// segment moved on the command line and held unsaved, then a re-render stopped or killed before
// its clip was made, leaves the file byte for byte as it was.
TEST_F(RerenderTest, ARerenderThatFinishesNoClipLeavesTheProjectFileAsItWas) {
  struct Case {
    const char *name;
    // What the stand-in does when asked for the moved clip.
    const char *onTheClip;
    RenderState::Kind ending;
  };
  const std::vector<Case> cases{
      {"cancelled", "echo 'halte an'; exec sleep 60", RenderState::Kind::cancelled},
      {"killed from outside", "echo 'halte an'; kill -KILL $$", RenderState::Kind::failed}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    settings.ffmpegExecutable = TestMedia::writeScript(
        root.filePath(QStringLiteral("stand-in-ffmpeg")),
        QStringLiteral("for last; do :; done\n"
                       "case \"$last\" in *clip_0002.mp4) %1;; esac\n"
                       "exec '%2' \"$@\"\n")
            .arg(QLatin1String(c.onTheClip), TestMedia::toolPath(QStringLiteral("ffmpeg"))));
    const QByteArray projectBefore = fileBytes(projectFile());
    VideoProcessor controller;
    ASSERT_TRUE(loadProjectAndWait(controller, projectFile()));
    MiravelProject moved = *controller.project();
    moved.clips[1].segmentStart = 1.0;
    // The controller now holds the second clip at 1.0 s while the file still has the old start.
    // Saving too early would write this move to the file.
    controller.holdProjectUnsaved(moved);

    controller.rerenderProject(settings);
    QSignalSpy lines(&controller, &VideoProcessor::logLinesAppended);
    while (!controller.logs().contains(QStringLiteral("halte an")) && lines.wait(60000)) {
    }
    ASSERT_TRUE(controller.logs().contains(QStringLiteral("halte an")));
    if (c.ending == RenderState::Kind::cancelled) {
      controller.cancel();
    }
    controller.waitForJob();

    EXPECT_EQ(controller.state().kind, c.ending) << controller.state().failureMessage.toStdString();
    // The byte comparison covers the unsaved move as well: it must not slip into the file when no
    // clip was made from it.
    EXPECT_EQ(fileBytes(projectFile()), projectBefore);
  }
}

// Burnt-in numbers are part of the picture: after a re-sort a clip that moved shows its old number
// unless it is made again, while the clip that kept its place keeps its file. Project files of
// older versions record no burnt-in number; the clip file's name tells it.
TEST_F(RerenderTest, ClipsWithANewNumberAreRenderedAgainWhenNumbersAreBurntIn) {
  settings.burnInClipNumbers = true;
  {
    // The fixture's film has no numbers in the picture, so this render puts them in before the
    // order is changed.
    VideoProcessor numbered;
    ASSERT_TRUE(loadProjectAndWait(numbered, projectFile()));
    numbered.rerenderProject(settings);
    numbered.waitForJob();
    ASSERT_EQ(numbered.state(), RenderState::finished(output))
        << numbered.state().failureMessage.toStdString();
  }
  for (const MiravelProjectClip &clip : onDisk().clips) {
    EXPECT_EQ(clip.burntInClipNumber, std::optional<std::int64_t>(clip.index));
  }
  // Both passes below start from this project, although the first of them saves a re-sorted one.
  const QByteArray numberedProject = fileBytes(projectFile());

  // Oldest last by name: sorted by modification date the first and third clips swap places.
  const QDateTime base = QDateTime::currentDateTime().addDays(-1);
  // Sorted by date the order becomes week 3 (1 h), week 2 (2 h), week 1 (3 h): the outer clips
  // swap and the middle one keeps number 2. Both takes of the third week get the same time, so
  // they stay together. The base is a day back, which keeps the times in the past.
  const std::vector<std::pair<QString, int>> hoursAfterBase{
      {QStringLiteral("Baby 1 Wochen alt.mp4"), 3},
      {QStringLiteral("Baby 2 Wochen alt.mp4"), 2},
      {QStringLiteral("Baby 3 Wochen alt 01.mp4"), 1},
      {QStringLiteral("Baby 3 Wochen alt 02.mp4"), 1}};
  for (const auto &[name, hours] : hoursAfterBase) {
    QFile file(QDir(*settings.inputFolder).filePath(name));
    // ReadWrite leaves the content alone, while WriteOnly would empty the video. The file has to
    // be open for its time to be set.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(base.addSecs(hours * 3600), QFileDevice::FileModificationTime));
  }
  settings.sortMode = SortMode::modificationDateAscending;

  for (const bool recorded : {true, false}) {
    SCOPED_TRACE(recorded ? "number recorded in the project" : "project file of an older version");
    writeFile(projectFile(), numberedProject);
    if (!recorded) {
      MiravelProject older = onDisk();
      for (MiravelProjectClip &clip : older.clips) {
        // With the number gone from the project, only the file name can tell it: clip_0002.mp4
        // carries a 2.
        clip.burntInClipNumber.reset();
      }
      saveProject(older, [](const QString &) {});
    }
    VideoProcessor controller;
    ASSERT_TRUE(loadProjectAndWait(controller, projectFile()));
    controller.rerenderProject(settings);
    controller.waitForJob();
    ASSERT_EQ(controller.state(), RenderState::finished(output))
        << controller.state().failureMessage.toStdString();

    // The middle clip alone is reused. The other two would show a 1 in third place and a 3 in
    // first.
    EXPECT_EQ(
        messagesContaining(controller.logs(), QStringLiteral("Cache verwendet: ")),
        QStringList{QStringLiteral("Cache verwendet: Baby 2 Wochen alt.mp4 -> clip_0002.mp4")});
    EXPECT_EQ(messagesContaining(controller.logs(), QStringLiteral("Normalisiere ")).size(), 2);
    const MiravelProject saved = onDisk();
    ASSERT_EQ(saved.clips.size(), 3u);
    EXPECT_EQ(saved.clips[0].displayName, QStringLiteral("Baby 3 Wochen alt 01.mp4"));
    for (const MiravelProjectClip &clip : saved.clips) {
      // The remade clips are recorded with their new numbers, and in the second pass the reused
      // clip gets back the record it had lost.
      EXPECT_EQ(clip.burntInClipNumber, std::optional<std::int64_t>(clip.index));
    }
  }
}

// Clips finished before a cancel stay recorded, and with the shaping settings they were made
// with: a later render with the earlier settings must not take them for its own.
TEST_F(RerenderTest, ACancelledRerenderRecordsTheClipsItFinishedWithTheirSettings) {
  const QString cache = pathWithReplacedExtension(output, QStringLiteral("miravel-cache"));
  // A copy, so that the fixture's 15 fps are still there for the second render.
  RenderSettings changed = settings;
  changed.fps = 10;
  // Clips 2 and 3 hang until stopped; clip 2's line shows only once clip 1 is finished.
  changed.ffmpegExecutable = TestMedia::writeScript(
      root.filePath(QStringLiteral("stand-in-ffmpeg")),
      QStringLiteral("for last; do :; done\n"
                     "case \"$last\" in *clip_0002.mp4|*clip_0003.mp4) echo 'halte an';"
                     " exec sleep 60;; esac\n"
                     "exec '%1' \"$@\"\n")
          .arg(TestMedia::toolPath(QStringLiteral("ffmpeg"))));
  VideoProcessor controller;
  ASSERT_TRUE(loadProjectAndWait(controller, projectFile()));
  controller.rerenderProject(changed);
  QSignalSpy lines(&controller, &VideoProcessor::logLinesAppended);
  while (!controller.logs().contains(QStringLiteral("halte an")) && lines.wait(60000)) {
  }
  ASSERT_TRUE(controller.logs().contains(QStringLiteral("halte an")));
  controller.cancel();
  controller.waitForJob();
  ASSERT_EQ(controller.state(), RenderState::cancelled());

  // Read from disk: the file must describe the cache as the cancel left it, with one clip at 10
  // fps and two still to be made.
  const MiravelProject recorded = onDisk();
  ASSERT_TRUE(recorded.clipSettings.has_value());
  // The settings are stored once for the project and not with each clip. Had the file kept 15
  // here, the first clip would later pass for one made at 15 fps.
  EXPECT_EQ(recorded.clipSettings->value(QStringLiteral("fps")).toInteger(), 10);
  ASSERT_EQ(recorded.clips.size(), 3u);
  EXPECT_FALSE(recorded.clips[0].needsRender);
  EXPECT_TRUE(recorded.clips[1].needsRender);
  EXPECT_TRUE(recorded.clips[2].needsRender);
  EXPECT_DOUBLE_EQ(TestMedia::probe(cache + QStringLiteral("/clip_0001.mp4")).framesPerSecond, 10);
  EXPECT_EQ(*controller.project(), recorded) << "the window knows what the file records";

  // Back to 15 fps with the usual ffmpeg. The first clip is finished but has the wrong rate, the
  // other two are still marked for rendering, so none of the three can be reused.
  controller.rerenderProject(settings);
  controller.waitForJob();
  ASSERT_EQ(controller.state(), RenderState::finished(output))
      << controller.state().failureMessage.toStdString();
  EXPECT_TRUE(messagesContaining(controller.logs(), QStringLiteral("Cache verwendet: ")).isEmpty());
  EXPECT_EQ(messagesContaining(controller.logs(), QStringLiteral("Normalisiere ")).size(), 3);
  // The same file as above, now at 15 fps: the clip from the cancelled render was replaced.
  EXPECT_DOUBLE_EQ(TestMedia::probe(cache + QStringLiteral("/clip_0001.mp4")).framesPerSecond, 15);
}

TEST(RerenderHdrTest, AMovedHdrClipIsToneMappedAgain) {
  ensureCoreApplication();
  QTemporaryDir root;
  const QString input = root.filePath(QStringLiteral("Videos"));
  QDir().mkpath(input);
  // arib-std-b67 is ffmpeg's name for the HLG transfer curve, so the source is marked as HDR.
  PictureSamples::makeHdrBars(input + QStringLiteral("/Baby 1 Wochen alt.mp4"),
                              QStringLiteral("arib-std-b67"));
  RenderSettings settings;
  settings.inputFolder = input;
  settings.outputFile = root.filePath(QStringLiteral("film.mp4"));
  settings.videoEncoder = VideoEncoder::x264;
  settings.outputFormat = OutputFormat::keepOriginal;
  settings.keepRenderCacheForReview = true;
  // As long as the clip itself, so the bars are shown at their own speed.
  settings.segmentLength = 1;
  settings.targetClipLength = 1;
  settings.transitionLength = 0;
  settings.fps = 15;
  VideoProcessor controller;
  controller.start(settings);
  controller.waitForJob();
  ASSERT_EQ(controller.state(), RenderState::finished(*settings.outputFile));

  // The project file knows nothing of the source's colours; the re-render has to find them.
  controller.updateClip(controller.project()->clips[0].id, 0.2);
  // The move forces the clip to be made again. The first render saw the source when it searched
  // the folder; this one starts from the project.
  controller.rerenderProject(settings);
  controller.waitForJob();
  ASSERT_EQ(controller.state(), RenderState::finished(*settings.outputFile))
      << controller.state().failureMessage.toStdString();

  const std::vector<std::array<int, 3>> bars =
      PictureSamples::upperBars(PictureSamples::firstFrame(*settings.outputFile, 160, 90));
  // The second index is the colour channel in the order red, green, blue. HLG shown as if it were
  // ordinary video looks dim and pale, so a bright white and a green well above its red part tell
  // that the picture was converted.
  EXPECT_GT(bars[0][1], 170) << "white stays bright";
  EXPECT_GT(bars[3][1] - bars[3][0], 120) << "green stays green";
}

// A fresh render of other videos to the same output that fails or is stopped half-way leaves the
// earlier film, project and review cache byte for byte as they were, so that the earlier project
// re-renders from its own clips, never from the other render's.
TEST_F(RerenderTest, AnUnfinishedFreshRenderLeavesTheEarlierReviewAsItWas) {
  const QString others = root.filePath(QStringLiteral("Andere Videos"));
  QDir().mkpath(others);
  TestMedia::makeVideo(others + QStringLiteral("/Kind 1 Wochen alt.mp4"), 2, 160, 120, 30);
  TestMedia::makeVideo(others + QStringLiteral("/Kind 2 Wochen alt.mp4"), 2, 160, 120, 30);
  // The join of the other videos fails after all their clips are made.
  const QString failingJoin = TestMedia::writeScript(
      root.filePath(QStringLiteral("ffmpeg-ohne-concat")),
      QStringLiteral("for a in \"$@\"; do [ \"$a\" = concat ] && { echo kaputt >&2; exit 1; }; "
                     "done\nexec '%1' \"$@\"\n")
          .arg(TestMedia::toolPath(QStringLiteral("ffmpeg"))));
  // Film, project and the whole cache are read before the other renders start, so the comparisons
  // cover extra and missing files in the cache as well as changed ones.
  const QByteArray film = fileBytes(output);
  const QByteArray project = fileBytes(projectFile());
  const std::map<QString, QByteArray> cache = treeBytes(renderCacheFolderPath(output));

  enum class Ending { joinFails, stoppedAtTheFirstClip };
  // The two endings lie at opposite ends of the job: one render stops while its first clip is
  // being made, the other has its clips ready and fails at the join, the last step before the
  // film.
  for (const Ending ending : {Ending::joinFails, Ending::stoppedAtTheFirstClip}) {
    RenderSettings other = settings;
    other.inputFolder = others;
    other.ffmpegExecutable = ending == Ending::joinFails ? failingJoin : QString();
    VideoProcessor fresh;
    // The lambda uses `ending` and `fresh` by reference. Both outlive the job, because waitForJob
    // returns within the same pass of the loop.
    QObject::connect(&fresh, &VideoProcessor::logLinesAppended, [&](const QStringList &lines) {
      if (ending == Ending::stoppedAtTheFirstClip &&
          lines.first().contains(QStringLiteral("Normalisiere "))) {
        fresh.cancel();
      }
    });
    fresh.start(other);
    fresh.waitForJob();
    // Failed and cancelled are both right, depending on the pass. A finished render would rightly
    // have replaced the earlier film and make the comparisons below meaningless.
    ASSERT_NE(fresh.state().kind, RenderState::Kind::finished);
    EXPECT_EQ(fileBytes(output), film);
    EXPECT_EQ(fileBytes(projectFile()), project);
    EXPECT_EQ(treeBytes(renderCacheFolderPath(output)), cache);
  }

  VideoProcessor controller;
  ASSERT_TRUE(loadProjectAndWait(controller, projectFile()));
  controller.rerenderProject(settings);
  controller.waitForJob();
  ASSERT_EQ(controller.state(), RenderState::finished(output))
      << controller.state().failureMessage.toStdString();
  // All three clips come from the cache, so neither unfinished render left a clip or a mark there
  // that the earlier project would stumble over.
  EXPECT_EQ(messagesContaining(controller.logs(), QStringLiteral("Cache verwendet: ")).size(), 3);
  EXPECT_EQ(fileBytes(output), film) << "the earlier clips joined again give the earlier film";
}

// Projects and caches of earlier versions carry no identity; their clips are trusted as before,
// while a cache marked by a newer render is never taken for such a project's own.
TEST_F(RerenderTest, ProjectsAndCachesOfEarlierVersionsKeepTheirClips) {
  const QString cache = renderCacheFolderPath(output);
  MiravelProject earlier = onDisk();
  // Makes sure that a project of today does carry an identity; otherwise removing it on the next
  // line would test nothing.
  ASSERT_TRUE(earlier.cacheIdentity.has_value());
  earlier.cacheIdentity.reset();
  writeFile(projectFile(), encodeProject(earlier));
  const QString identityFile = QDir(cache).filePath(QStringLiteral(".miravel-cache-identity"));
  // Kept so that the second pass can mark the cache again with the very identity taken away here.
  const QByteArray identity = fileBytes(identityFile);
  ASSERT_TRUE(QFile::remove(identityFile));

  // First neither side has an identity and the three clips are reused. Then the cache has one and
  // the project has none, so the clips may belong to another render and are made again.
  for (const bool markedByANewerRender : {false, true}) {
    if (markedByANewerRender) {
      // The first pass may have saved the project, so the version without an identity is put back.
      writeFile(projectFile(), encodeProject(earlier));
      writeFile(identityFile, identity);
    }
    VideoProcessor controller;
    ASSERT_TRUE(loadProjectAndWait(controller, projectFile()));
    controller.rerenderProject(settings);
    controller.waitForJob();
    ASSERT_EQ(controller.state(), RenderState::finished(output))
        << controller.state().failureMessage.toStdString();
    EXPECT_EQ(messagesContaining(controller.logs(), QStringLiteral("Cache verwendet: ")).size(),
              markedByANewerRender ? 0 : 3);
    // Either both stay as the earlier version left them, or both name the clips made now.
    EXPECT_EQ(onDisk().cacheIdentity.has_value(), markedByANewerRender);
    // Holds in both passes: either neither the cache nor the project has an identity, or both have
    // the same one. A mismatch would make the next render throw its own clips away.
    EXPECT_EQ(reviewCacheIdentity(cache), onDisk().cacheIdentity);
  }
}
