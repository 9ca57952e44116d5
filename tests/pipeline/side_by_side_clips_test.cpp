/*
 * Checks that cutting several clips at the same time gives the same clips, log order and progress
 * as cutting them one after another, and that failures and cancels leave nothing half done.
 * normalizeVideos gets a list of videos and a project with matching clips, writes each clip to the
 * path named there and clears its needsRender mark. One test uses the real ffmpeg; the others run
 * a shell script in its place whose branches wait, fail or hang. Marker files left by that script
 * put the clips into a known order, so the results don't hang on timing.
 */
#include "pipeline/ClipBudget.h"
#include "pipeline/ClipNormalization.h"
#include "support/BoundedWait.h"
#include "support/RecordingJobContext.h"
#include "support/ShellWait.h"
#include "support/TestClipTools.h"
#include "support/TestMedia.h"
#include "tools/VideoProcessingError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Passed in wherever face normalization is off. A call is recorded as a failure, but the function
// still returns, so the render goes on and the other checks report too.
std::optional<FaceCrop> noFaceAnalysis(JobScheduler &, const QString &, double, double,
                                       VideoDimensions, double, const SharedCancellationToken &) {
  ADD_FAILURE() << "the face analysis ran although it is switched off";
  return std::nullopt;
}

QString clipName(int number) {
  return QStringLiteral("clip_%1.mp4").arg(number, 4, 10, QLatin1Char('0'));
}

// Both lists have the same order and length: entry i of the videos belongs to clip i of the
// project, whose index is i + 1.
struct Render {
  std::vector<VideoFile> videos;
  MiravelProject project;
};

// One clip per source, each cut from 0.5 s for 1 s, all written into `clipFolder`.
Render renderOf(const QStringList &sources, const QString &clipFolder) {
  Render render;
  for (int i = 0; i < sources.size(); ++i) {
    VideoFile video;
    video.path = sources[i];
    video.duration = 2;
    video.width = 160;
    video.height = 120;
    MiravelProjectClip clip;
    clip.index = i + 1;
    clip.sourcePath = sources[i];
    clip.displayName = QFileInfo(sources[i]).fileName();
    clip.duration = 2;
    clip.segmentStart = 0.5;
    clip.segmentLength = 1;
    clip.normalizedClipPath = QDir(clipFolder).filePath(clipName(i + 1));
    // Marks the clip as not yet made, so it is not taken from the cache.
    clip.needsRender = true;
    render.videos.push_back(video);
    render.project.clips.push_back(clip);
  }
  return render;
}

// One second at 15 frames per second gives the 15 frames per clip that are counted later.
RenderSettings smallSettings() {
  RenderSettings settings;
  settings.videoEncoder = VideoEncoder::x264;
  settings.segmentLength = 1;
  settings.targetClipLength = 1;
  settings.fps = 15;
  return settings;
}

const VideoDimensions smallTarget{160, 90};

// A fake ffmpeg for the clips of sources named "sN.mp4": the clip of source N is written (empty)
// and the fake then does what `behaviour` says for it (a shell snippet; "" ends at once). Every
// start leaves a file "started_N" so that tests can wait for it.
QString fakeFFmpeg(const QString &folder, const QStringList &behaviour) {
  QString cases;
  for (int i = 0; i < behaviour.size(); ++i) {
    // The first arg() fills both places of %1; the second call puts in the folder and the snippet
    // in one pass, so a percent sign in either is not replaced again. The marker is made before
    // the clip, and the clip before the snippet runs, so a branch that fails or hangs leaves a
    // file behind that normalizeVideos has to remove.
    cases += QStringLiteral("  *s%1.mp4*) : > '%2/started_%1'; : > \"$last\"; %3;;\n")
                 .arg(i + 1)
                 .arg(folder, behaviour[i]);
  }
  // The empty loop leaves the last argument in $last, which is the path of the clip to write. The
  // case then searches all arguments joined together for the name of the source.
  return TestMedia::writeScript(QDir(folder).filePath(QStringLiteral("fake-ffmpeg")),
                                QStringLiteral("for last in \"$@\"; do :; done\n"
                                               "case \"$*\" in\n%1esac\n"
                                               "exit 0\n")
                                    .arg(cases));
}

// These are names alone; no such files are created, as the fake ffmpeg does not open its input.
QStringList sourceNames(const QString &folder, int count) {
  QStringList sources;
  for (int i = 1; i <= count; ++i) {
    sources << QDir(folder).filePath(QStringLiteral("s%1.mp4").arg(i));
  }
  return sources;
}

void waitForFile(const QString &path) {
  // A failed ASSERT in here ends this helper and marks the test as failed, but the caller carries
  // on.
  ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(path); }))
      << "never appeared: " << path.toStdString();
}

} // namespace

TEST(SideBySideClips, TheBudgetGivesEveryCoreAClipAndSpareCoresToTheEncoders) {
  struct Row {
    int slotCount;
    std::size_t clipsToMake;
    ClipBudget budget;
  };
  // The first number is the smaller of slots and clips, the second the slots divided by the clips
  // and rounded down, each at least 1. For 15 slots and 4 clips that is 4 and 15 / 4 = 3; for 8
  // and 32 it is 8 and 1. No clips count as one, which gives 1 and 8 and avoids a division by
  // zero.
  for (const Row &row :
       {Row{1, 5, {1, 1}}, Row{2, 8, {2, 1}}, Row{8, 32, {8, 1}}, Row{15, 128, {15, 1}},
        Row{8, 1, {1, 8}}, Row{8, 3, {3, 2}}, Row{15, 4, {4, 3}}, Row{8, 0, {1, 8}}}) {
    EXPECT_EQ(clipBudget(row.slotCount, row.clipsToMake), row.budget)
        << row.slotCount << " slots, " << row.clipsToMake << " clips";
  }
}

TEST(SideBySideClips, ClipsMadeSideBySideEqualThoseMadeOneAtATime) {
  QTemporaryDir folder;
  ASSERT_FALSE(TestMedia::toolPath("ffmpeg").isEmpty());
  QStringList sources;
  for (int i = 1; i <= 6; ++i) {
    // Upright and wide sources alternate and every third one has 25 frames per second, so two
    // clips swapped or written to each other's place are more likely to stand out.
    sources << TestMedia::makeVideo(folder.filePath(QStringLiteral("s%1.mp4").arg(i)), 2,
                                    i % 2 == 0 ? 160 : 120, i % 2 == 0 ? 120 : 160,
                                    i % 3 == 0 ? 25 : 30, i % 2 == 0);
  }
  RenderSettings settings = smallSettings();
  settings.removeAudio = false;
  settings.transitionLength = 0;

  // One slot makes one clip at a time; eight make four side by side. Both encode with the same
  // two threads, so the clips are the same streams.
  struct Run {
    int slotCount;
    QString clipFolder;
    QStringList messages;
    std::vector<double> progress;
    QStringList files;
  };
  // The runs write to separate folders, because the clip names are the same in both.
  Run runs[] = {{1, folder.filePath("one"), {}, {}, {}}, {8, folder.filePath("side"), {}, {}, {}}};
  for (Run &run : runs) {
    ASSERT_TRUE(QDir().mkpath(run.clipFolder));
    RecordingJobContext context(run.slotCount);
    // A new project per run, since normalizeVideos changes the marks in it; a reused one would
    // have nothing left to render.
    Render render = renderOf(sources, run.clipFolder);
    run.files = normalizeVideos(context, render.videos, render.project, settings, smallTarget,
                                TestClipTools::checkingEveryClip(TestMedia::toolPath("ffmpeg")),
                                run.clipFolder, noFaceAnalysis)
                    .clipFiles;
    run.messages = context.messages();
    run.progress = context.progressValues();
    for (const MiravelProjectClip &clip : render.project.clips) {
      EXPECT_FALSE(clip.needsRender);
    }
  }

  // The log has to match line for line, so the order in which clips happen to finish must not show
  // in it.
  EXPECT_EQ(runs[1].messages, runs[0].messages);
  ASSERT_EQ(runs[0].files.size(), sources.size());
  ASSERT_EQ(runs[1].files.size(), sources.size());
  for (qsizetype i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(i + 1);
    // The clips are compared by their measured properties, not byte by byte.
    const TestMedia::MediaInfo one = TestMedia::probe(runs[0].files[i]);
    const TestMedia::MediaInfo side = TestMedia::probe(runs[1].files[i]);
    EXPECT_EQ(side.videoFrameCount, one.videoFrameCount);
    EXPECT_EQ(side.videoFrameCount, 15);
    EXPECT_DOUBLE_EQ(side.durationSeconds, one.durationSeconds);
    EXPECT_EQ(side.width, one.width);
    EXPECT_EQ(side.height, one.height);
    EXPECT_EQ(side.hasAudio, one.hasAudio);
  }
  // The progress counts finished clips and never goes back.
  for (const Run &run : runs) {
    EXPECT_EQ(run.progress.size(), std::size_t(sources.size()));
    EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
    // The clips fill the progress up to 0.9 and not to 1.
    EXPECT_DOUBLE_EQ(run.progress.back(), 0.9);
  }
}

TEST(SideBySideClips, TheLogKeepsClipOrderWhenALaterClipFinishesFirst) {
  QTemporaryDir folder;
  // Clip 1 finishes only once clip 4 has started: the clips must run side by side, and clips 2
  // to 4 finish before clip 1.
  const QString ffmpeg =
      fakeFFmpeg(folder.path(),
                 {shellWaitForFile(folder.filePath(QStringLiteral("started_4"))), "", "", "", ""});
  // Enough slots for all five clips. With fewer than four at once, clip 1 would be waiting for a
  // clip that cannot start.
  RecordingJobContext context(8);
  Render render = renderOf(sourceNames(folder.path(), 5), folder.path());

  normalizeVideos(context, render.videos, render.project, smallSettings(), smallTarget,
                  TestClipTools::trustingEveryClip(ffmpeg), folder.path(), noFaceAnalysis);

  QStringList expected;
  for (int i = 1; i <= 5; ++i) {
    expected << QStringLiteral("Normalisiere s%1.mp4 -> %2").arg(i).arg(clipName(i));
  }
  // The lines are in clip order although clip 1 ends after the others, so the lines of a finished
  // clip have to be held back until the clips before it are done.
  EXPECT_EQ(context.messages(), expected);
  const std::vector<double> progress = context.progressValues();
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST(SideBySideClips, AClipThatCannotBeCutIsSkippedWhileTheOthersAreMade) {
  QTemporaryDir folder;
  // Clip 3 fails once clip 4 is under way; every other clip is made.
  QStringList behaviour{"", "",
                        shellWaitForFile(folder.filePath(QStringLiteral("started_4"))) +
                            QStringLiteral("; echo 'Error: fake failure'; exit 1")};
  // The list needs an entry per source, even an empty one: a source without a branch would get
  // neither its marker nor its clip.
  for (int i = 4; i <= 6; ++i) {
    behaviour << QString();
  }
  const QString ffmpeg = fakeFFmpeg(folder.path(), behaviour);
  RecordingJobContext context(6);
  Render render = renderOf(sourceNames(folder.path(), 6), folder.path());

  const NormalizedClips normalized =
      normalizeVideos(context, render.videos, render.project, smallSettings(), smallTarget,
                      TestClipTools::trustingEveryClip(ffmpeg), folder.path(), noFaceAnalysis);

  QStringList made;
  for (int i : {1, 2, 4, 5, 6}) {
    made << folder.filePath(clipName(i));
  }
  // The list closes up over the failed clip: five files in order, with no empty entry for the
  // third.
  EXPECT_EQ(normalized.clipFiles, made);
  EXPECT_EQ(normalized.skipped,
            (std::vector<SkippedSource>{{render.videos[2].path, "Schneiden fehlgeschlagen"}}));
  // The mark stays set, so the clip still counts as not made. Its file is gone although the script
  // had already created it before failing.
  EXPECT_TRUE(render.project.clips[2].needsRender);
  EXPECT_FALSE(QFileInfo::exists(render.project.clips[2].normalizedClipPath));
  // The warning stands directly after the line of its own clip and before that of clip 4, even
  // though clip 4 had started by then.
  EXPECT_EQ(
      context.messages().mid(0, 5),
      QStringList({"Normalisiere s1.mp4 -> clip_0001.mp4", "Normalisiere s2.mp4 -> clip_0002.mp4",
                   "Normalisiere s3.mp4 -> clip_0003.mp4",
                   "Warnung: Übersprungen: s3.mp4 (Schneiden fehlgeschlagen)",
                   "Normalisiere s4.mp4 -> clip_0004.mp4"}));
}

TEST(SideBySideClips, AFailedAnalysisInClipThreeOfEightStopsEveryOtherClipAndLeavesNoHalfClip) {
  QTemporaryDir folder;
  // Clip 2 succeeds; clip 1 (earlier, still running) and clips 4 to 8 never end alone; the face
  // analysis of clip 3 fails once clip 2 has finished and clips 1 and 4 are under way.
  QStringList behaviour{QStringLiteral("exec sleep 60"), "", ""};
  for (int i = 4; i <= 8; ++i) {
    behaviour << QStringLiteral("exec sleep 60");
  }
  const QString ffmpeg = fakeFFmpeg(folder.path(), behaviour);
  RecordingJobContext context(8);
  const FaceCropDetector failingOnThree =
      [&](JobScheduler &, const QString &source, double, double, VideoDimensions, double,
          const SharedCancellationToken &) -> std::optional<FaceCrop> {
    if (QFileInfo(source).fileName() == QLatin1String("s3.mp4")) {
      waitForFile(folder.filePath(QStringLiteral("started_1")));
      waitForFile(folder.filePath(QStringLiteral("started_4")));
      // A progress value appears once a clip has finished. That can be no other than clip 2 here,
      // since clip 3 is held in this function and the rest are asleep.
      while (context.progressValues().empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      // Unlike a failing ffmpeg, which costs one clip, this error ends the whole render and has to
      // reach the caller with its text unchanged.
      throw FileSystemError(QStringLiteral("Die Datei s3.mp4 konnte nicht gelesen werden."));
    }
    // No crop found is a normal answer, and the clip is still made.
    return std::nullopt;
  };
  RenderSettings settings = smallSettings();
  settings.faceNormalizationEnabled = true;
  // The static crop (the face lock is measured in face_lock_end_to_end_test).
  settings.faceTracking = false;
  Render render = renderOf(sourceNames(folder.path(), 8), folder.path());

  try {
    normalizeVideos(context, render.videos, render.project, settings, smallTarget,
                    TestClipTools::trustingEveryClip(ffmpeg), folder.path(), failingOnThree);
    ADD_FAILURE() << "the failed analysis did not stop the clips";
  } catch (const FileSystemError &error) {
    EXPECT_EQ(error.description(), QStringLiteral("Die Datei s3.mp4 konnte nicht gelesen werden."));
  }

  // By the time the exception arrives here the other processes must have ended, or one could still
  // write to a clip that was just removed.
  EXPECT_FALSE(context.service().hasRunningProcess());
  for (int i = 1; i <= 8; ++i) {
    SCOPED_TRACE(i);
    const MiravelProjectClip &clip = render.project.clips[std::size_t(i - 1)];
    // Clip 2 was complete before the error and is kept, with its mark cleared. The others keep
    // their mark and have no file, including clip 1, which comes earlier in the order but was
    // still running.
    EXPECT_EQ(clip.needsRender, i != 2);
    EXPECT_EQ(QFileInfo::exists(clip.normalizedClipPath), i == 2);
  }
  // The filter leaves out other messages, such as those about faces, so the check depends on the
  // clip lines alone.
  EXPECT_EQ(context.messages().filter("Normalisiere ").mid(0, 2),
            QStringList(
                {"Normalisiere s1.mp4 -> clip_0001.mp4", "Normalisiere s2.mp4 -> clip_0002.mp4"}));
  EXPECT_FALSE(context.messages().contains("Normalisiere s3.mp4 -> clip_0003.mp4"));
}

TEST(SideBySideClips, ACancelInTheMiddleLeavesNoChildNoHalfClipAndTheCachedClips) {
  QTemporaryDir folder;
  // Clip 1 has a branch to keep the numbering right, but it must not run: it would empty the
  // cached file.
  QStringList behaviour{""};
  for (int i = 2; i <= 6; ++i) {
    behaviour << QStringLiteral("exec sleep 60");
  }
  const QString ffmpeg = fakeFFmpeg(folder.path(), behaviour);
  RecordingJobContext context(8);
  Render render = renderOf(sourceNames(folder.path(), 6), folder.path());
  // Clip 1 is unchanged from an earlier render and stays.
  MiravelProjectClip &cached = render.project.clips[0];
  cached.needsRender = false;
  {
    // The block closes the file before the render starts, so all bytes are on disk when its size
    // is checked.
    QFile file(cached.normalizedClipPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("earlier clip");
  }
  // normalizeVideos blocks this thread until it is done, so the cancel has to come from another
  // one. It waits for clip 3 to start, which puts the cancel in the middle of running clips.
  std::thread canceller([&] {
    waitForFile(folder.filePath(QStringLiteral("started_3")));
    context.cancel();
  });

  try {
    normalizeVideos(context, render.videos, render.project, smallSettings(), smallTarget,
                    TestClipTools::trustingEveryClip(ffmpeg), folder.path(), noFaceAnalysis);
    ADD_FAILURE() << "the cancelled render went on";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error.kind(), VideoProcessingError::Kind::cancelled);
  }
  // Has to come after the catch and before the end of the test, because destroying a thread that
  // was not joined ends the program.
  canceller.join();

  EXPECT_FALSE(context.service().hasRunningProcess());
  // Twelve bytes is the length of "earlier clip": the cached file was neither rewritten nor
  // removed by the cleanup.
  EXPECT_EQ(QFileInfo(cached.normalizedClipPath).size(), 12);
  for (int i = 2; i <= 6; ++i) {
    SCOPED_TRACE(i);
    // The stopped clips stay marked, so a later render makes them again.
    EXPECT_TRUE(render.project.clips[std::size_t(i - 1)].needsRender);
    EXPECT_FALSE(QFileInfo::exists(render.project.clips[std::size_t(i - 1)].normalizedClipPath));
  }
}
