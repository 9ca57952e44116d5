/*
 * Runs complete fresh renders over small generated videos in a temporary folder and checks the
 * film, the returned project, the files beside the output and the messages. The fixture builds the
 * sources and a base set of settings; a test changes a few fields and hands them to runJob with a
 * RecordingJobContext, or to a VideoProcessor where it needs a running job to cancel or a final
 * state to read. Failures are provoked by odd sources, by bad settings or by a shell script
 * standing in for ffmpeg. Those tests put known bytes at the output or in the review cache first
 * and compare them afterwards, so that a failed render is seen to leave earlier work alone.
 */
#include "pipeline/ProjectFile.h"
#include "render/JobEntry.h"
#include "render/OutputLock.h"
#include "render/VideoProcessor.h"
#include "tools/MiravelError.h"
#include "tools/VideoProcessingError.h"

#include "support/FileContents.h"
#include "support/RecordingJobContext.h"
#include "support/TestApplication.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using FileContents::fileBytes;

namespace {

// Four small sources: two with sound, one shorter than the segment, one portrait.
class RenderTest : public ::testing::Test {
protected:
  // The numbers fit together: a segment of up to 2 s becomes a clip of 1 s, so four clips without
  // transitions give a film of 4 s, and at 15 fps a clip has 15 pictures. Changing a length or the
  // rate here shifts the durations and picture counts expected in the tests.
  void SetUp() override {
    ensureCoreApplication();
    input = root.filePath(QStringLiteral("Videos"));
    QDir().mkpath(input);
    QDir().mkpath(root.filePath(QStringLiteral("Film")));
    TestMedia::makeVideo(input + QStringLiteral("/Baby 1 Wochen alt.mp4"), 3, 160, 120, 30, true);
    // Half a second shorter than the 2 s segment, so this source can only give 1.5 s.
    TestMedia::makeVideo(input + QStringLiteral("/Baby 2 Wochen alt.mp4"), 1.5, 160, 120, 30, true);
    TestMedia::makeVideo(input + QStringLiteral("/Baby 3 Wochen alt.mov"), 3, 120, 160, 25, false);
    // Sorted as plain text this name would come second, straight after "Baby 1"; sorted by number
    // it comes last.
    TestMedia::makeVideo(input + QStringLiteral("/Baby 10 Wochen alt.mkv"), 2.5, 200, 150, 30,
                         false);
    // The film lies in its own folder, apart from the sources, so that a test can list what a
    // render leaves beside it.
    output = root.filePath(QStringLiteral("Film/Nelvo_Miravel.mp4"));
    settings.inputFolder = input;
    settings.outputFile = output;
    settings.videoEncoder = VideoEncoder::x264;
    settings.outputFormat = OutputFormat::keepOriginal;
    settings.segmentLength = 2;
    settings.targetClipLength = 1;
    settings.transitionLength = 0;
    settings.fps = 15;
  }

  // The cache, project and report share the film's name and differ in the extension:
  // Nelvo_Miravel.mp4 gives Nelvo_Miravel.miravel-cache for the cache folder.
  QString siblingWithExtension(const QString &extension) const {
    return pathWithReplacedExtension(output, extension);
  }

  // Removes its folder when the fixture is destroyed; googletest builds a new fixture for each
  // test, so no test sees another's files.
  QTemporaryDir root;
  QString input;
  QString output;
  RenderSettings settings;
};

} // namespace

TEST_F(RenderTest, ConcatenatedRenderWithSoundKeepsTheReviewCache) {
  settings.removeAudio = false;
  RecordingJobContext context;
  const RenderOutcome outcome = runJob(context, {JobKind::freshRender, settings, std::nullopt});

  EXPECT_EQ(outcome.outputFilePath, output);
  const TestMedia::MediaInfo film = TestMedia::probe(output);
  // Four clips of 1 s. The tolerance is one picture at 15 fps (about 0.067 s) plus 0.05 s for
  // rounding in the container.
  EXPECT_NEAR(film.durationSeconds, 4.0, 1.0 / 15 + 0.05);
  EXPECT_EQ(film.width, 160);
  EXPECT_EQ(film.height, 120);
  EXPECT_DOUBLE_EQ(film.framesPerSecond, 15);
  // Only the first two sources have sound, yet the joined film must carry a sound track.
  EXPECT_TRUE(film.hasAudio);

  const QString cache = siblingWithExtension(QStringLiteral("miravel-cache"));
  // Stops the test here if a clip is missing, since the lines below index up to clips[3].
  ASSERT_EQ(outcome.project.clips.size(), 4u);
  EXPECT_EQ(outcome.project.cacheDirectoryPath, cache);
  for (std::size_t i = 0; i < 4; ++i) {
    const MiravelProjectClip &clip = outcome.project.clips[i];
    EXPECT_EQ(clip.index, std::int64_t(i + 1));
    // File names count from 1 with four digits: i = 0 gives clip_0001.mp4.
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
  // The project file is written and read back without loss: it equals the project that the job
  // returned in memory.
  EXPECT_EQ(*saved, outcome.project);
  EXPECT_TRUE(QFile::exists(siblingWithExtension(QStringLiteral("miravel-report.txt"))));

  const QStringList messages = context.messages();
  EXPECT_TRUE(messages.contains(QStringLiteral("4 Video(s) gefunden.")));
  EXPECT_TRUE(messages.contains(QStringLiteral("Zielauflösung der Zwischenclips: 160x120")));
  // The clips are made beside an earlier review and take its place with the finished film.
  EXPECT_TRUE(
      messages.contains(QStringLiteral("Temporärer Ordner: ") + cache + QStringLiteral(".neu")));
  EXPECT_TRUE(messages.contains(QStringLiteral("Render-Cache: ") + cache));
  // The project file is reported last, after the cache has taken its final place.
  EXPECT_EQ(messages.last(), QStringLiteral("Projektdatei: ") +
                                 siblingWithExtension(QStringLiteral("miravel-project.json")));
}

TEST_F(RenderTest, CrossfadedRenderKeepsSoundAndLeavesNoWorkingFolder) {
  // Must stay below the target length of 1 s, or the settings are refused before the render
  // starts.
  settings.transitionLength = 0.4;
  settings.keepRenderCacheForReview = false;
  settings.removeAudio = false;
  RecordingJobContext context;
  const RenderOutcome outcome = runJob(context, {JobKind::freshRender, settings, std::nullopt});

  const TestMedia::MediaInfo film = TestMedia::probe(output);
  // Four clips overlap at three joins: 4 * 1.0 - 3 * 0.4 = 2.8 s.
  EXPECT_NEAR(film.durationSeconds, 4 * 1.0 - 3 * 0.4, 1.0 / 15 + 0.05);
  EXPECT_TRUE(film.hasAudio);
  // The returned project still names the working folder although the folder itself has been
  // removed, which is what lets the test look for it.
  EXPECT_FALSE(QDir(outcome.project.cacheDirectoryPath).exists());
  // With neither the review cache nor the intermediate clips kept, the clips are made under the
  // system's temporary folder and not beside the film.
  EXPECT_TRUE(outcome.project.cacheDirectoryPath.startsWith(QDir::tempPath() +
                                                            QStringLiteral("/Miravel-")));
  EXPECT_TRUE(QFile::exists(siblingWithExtension(QStringLiteral("miravel-project.json"))));
  EXPECT_FALSE(QDir(siblingWithExtension(QStringLiteral("miravel-cache"))).exists());
}

TEST_F(RenderTest, KeptIntermediateFilesLieBesideTheOutput) {
  settings.keepRenderCacheForReview = false;
  // Keeping the clips without a review cache moves the working folder from the system's temporary
  // folder to the film's own folder, under a name that starts with "Miravel-".
  settings.keepIntermediateClips = true;
  RecordingJobContext context;
  const RenderOutcome outcome = runJob(context, {JobKind::freshRender, settings, std::nullopt});
  const QFileInfo folder(outcome.project.cacheDirectoryPath);
  EXPECT_EQ(folder.absolutePath(), QFileInfo(output).absolutePath());
  EXPECT_TRUE(folder.fileName().startsWith(QStringLiteral("Miravel-")));
  EXPECT_TRUE(QFile::exists(outcome.project.clips[0].normalizedClipPath));
}

TEST_F(RenderTest, FreshRenderReplacesAnOldCache) {
  const QString cache = siblingWithExtension(QStringLiteral("miravel-cache"));
  QDir().mkpath(cache);
  // Four sources only fill clip_0001 to clip_0004. A render that wrote into the old folder would
  // leave this ninth clip lying there, so its absence shows that the folder was replaced as a
  // whole. An empty file is enough, as only its existence is checked.
  QFile stale(cache + QStringLiteral("/clip_0009.mp4"));
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  RecordingJobContext context;
  runJob(context, {JobKind::freshRender, settings, std::nullopt});
  EXPECT_FALSE(QFile::exists(cache + QStringLiteral("/clip_0009.mp4")));
}

TEST_F(RenderTest, FolderWithoutVideosFailsWithoutTouchingTheOutputFolder) {
  const QString empty = root.filePath(QStringLiteral("leer"));
  // The folder exists, so the failure must come from finding no video in it and not from a missing
  // folder.
  QDir().mkpath(empty);
  settings.inputFolder = empty;
  RecordingJobContext context;
  try {
    runJob(context, {JobKind::freshRender, settings, std::nullopt});
    // Reached only if nothing was thrown. An exception of another type is not caught below and
    // leaves the test body, which googletest also reports as a failure.
    FAIL() << "expected noVideosFound";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error.kind(), VideoProcessingError::Kind::noVideosFound);
  }
  EXPECT_FALSE(QFile::exists(output));
}

TEST_F(RenderTest, UnusableSourcesAreSkippedAndListedInTheReport) {
  // Has the name of a video but holds plain text, so it cannot be read as one.
  QFile broken(input + QStringLiteral("/Baby 4 Wochen alt.mp4"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("abgebrochene Übertragung");
  broken.close();
  // A valid file with a sine tone and no picture: it can be opened, but has no video track to cut
  // a clip from. It covers the second reason for skipping a source.
  TestMedia::runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:duration=1"),
                        input + QStringLiteral("/Baby 5 Wochen alt.mp4")});
  settings.sortMode = SortMode::ageWeeksAscending;
  RecordingJobContext context;

  const RenderOutcome outcome = runJob(context, {JobKind::freshRender, settings, std::nullopt});

  // The two bad sources take no place in the project; the four good ones still give the full 4 s.
  EXPECT_EQ(outcome.project.clips.size(), 4u);
  EXPECT_NEAR(TestMedia::probe(output).durationSeconds, 4.0, 1.0 / 15 + 0.05);
  // The warning is one summary with the count; the names and reasons are found in the report
  // below.
  EXPECT_EQ(context.warnings(),
            QStringList{QStringLiteral("2 Datei(en) übersprungen, siehe Log.")});
  QFile report(siblingWithExtension(QStringLiteral("miravel-report.txt")));
  ASSERT_TRUE(report.open(QIODevice::ReadOnly));
  // The expected text begins with a line break and runs over three lines, so it also fixes the
  // order of the entries and that nothing stands between them.
  EXPECT_TRUE(
      QString::fromUtf8(report.readAll())
          .contains(QStringLiteral("\nÜbersprungene Dateien:\n"
                                   "Übersprungen: Baby 4 Wochen alt.mp4 (nicht lesbar)\n"
                                   "Übersprungen: Baby 5 Wochen alt.mp4 (keine Videospur)\n")));
}

TEST_F(RenderTest, InvalidSettingsFailBeforeAnythingRuns) {
  // Equal to the target length of 1 s, the smallest value that must be refused: the transition has
  // to be strictly shorter than the clip.
  settings.transitionLength = 1;
  RecordingJobContext context;
  try {
    runJob(context, {JobKind::freshRender, settings, std::nullopt});
    FAIL() << "expected invalidSettings";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error.description(),
              QStringLiteral("Die Übergangslänge muss kleiner als die Ziellänge pro Clip sein."));
  }
  // No message at all means that the settings were checked before the job logged its first step,
  // the search for videos included.
  EXPECT_TRUE(context.messages().isEmpty());
}

TEST_F(RenderTest, CancelledRenderLeavesNoChildAndNoWorkingFolder) {
  settings.segmentLength = 3;
  VideoProcessor controller;
  // Watches the signal for new log lines; the loop below reads the log again after each one and
  // gives up when 60 s pass without any.
  QSignalSpy lines(&controller, &VideoProcessor::logLinesAppended);
  controller.start(settings);
  // Waits for the first normalisation, however slowly the machine gets there.
  while (controller.logs().filter(QStringLiteral("Normalisiere")).isEmpty() && lines.wait(60000)) {
  }
  ASSERT_TRUE(controller.temporaryDirectory().has_value());
  // Copied before the cancel, so that the path is still at hand when the folder should be gone.
  const QString folder = *controller.temporaryDirectory();
  controller.cancel();
  // The job ends on its own time after the cancel. State, child process and folder are checked
  // only once it has wound down.
  controller.waitForJob();
  EXPECT_EQ(controller.state(), RenderState::cancelled());
  EXPECT_FALSE(controller.service().hasRunningProcess());
  EXPECT_FALSE(QDir(folder).exists());
  // A cancel is the user's choice and must not show up in the log as an error.
  EXPECT_TRUE(controller.logs().filter(QStringLiteral("Fehler:")).isEmpty());
}

namespace {

// An ffmpeg that is the real one, except that the stream-copy join "succeeds" with `joinResult`
// (shell commands; "$last" is the join's output file) and that a normalisation into a file
// ending in `failingClip` prints `failureOutput` and exits 1.
QString standInFFmpeg(const QString &folder, const QString &joinResult,
                      const QString &failingClip = QStringLiteral("@none@"),
                      const QString &failureOutput = QString()) {
  const QString ffmpeg = TestMedia::toolPath(QStringLiteral("ffmpeg"));
  // The empty loop leaves the last argument in $last, which is where ffmpeg's output file stands.
  // The default `failingClip` matches no clip name, so no normalisation fails. An empty
  // `joinResult` becomes ":", because the shell does not accept a bare ";" at the start of a
  // branch. All four values go into a single arg call, so a percent sign inside one of them is not
  // filled in again. `failingClip` and `failureOutput` land between single quotes and must not
  // contain one.
  return TestMedia::writeScript(QDir(folder).filePath(QStringLiteral("stand-in-ffmpeg")),
                                QStringLiteral("for last; do :; done\n"
                                               "case \"$last\" in *'%3') echo '%4'; exit 1;; esac\n"
                                               "case \"$*\" in *'-f concat'*) %2; exit 0;; esac\n"
                                               "exec '%1' \"$@\"\n")
                                    .arg(ffmpeg,
                                         joinResult.isEmpty() ? QStringLiteral(":") : joinResult,
                                         failingClip, failureOutput));
}

} // namespace

TEST_F(RenderTest, AFolderWithoutVideosLeavesTheEarlierReviewCacheAndProject) {
  const QString cache = siblingWithExtension(QStringLiteral("miravel-cache"));
  QDir().mkpath(cache);
  QFile clip(cache + QStringLiteral("/clip_0001.mp4"));
  ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
  clip.write("reviewed clip");
  clip.close();
  QFile projectFile(siblingWithExtension(QStringLiteral("miravel-project.json")));
  ASSERT_TRUE(projectFile.open(QIODevice::WriteOnly));
  // Not a real project: the test only compares bytes, so any rewriting of the file would show.
  projectFile.write("{\"reviewed\": true}");
  projectFile.close();
  // Only "leer" is created. The first pass finds an empty folder, the second a folder that does
  // not exist.
  for (const QString &folder : {QStringLiteral("leer"), QStringLiteral("gibtsnicht")}) {
    if (folder == QLatin1String("leer")) {
      QDir().mkpath(root.filePath(folder));
    }
    settings.inputFolder = root.filePath(folder);
    RecordingJobContext context;
    // Either folder may fail with its own kind of error; what counts is that the render fails
    // before it touches the earlier files.
    EXPECT_ANY_THROW(runJob(context, {JobKind::freshRender, settings, std::nullopt}));
    EXPECT_EQ(fileBytes(cache + QStringLiteral("/clip_0001.mp4")), QByteArray("reviewed clip"));
    EXPECT_EQ(fileBytes(projectFile.fileName()), QByteArray("{\"reviewed\": true}"));
  }
}

TEST_F(RenderTest, AnOutputThatCannotTakeTheFilmFailsBeforeAnythingRuns) {
  // The folder has a permitted extension, so the check of the extension cannot be what refuses it.
  QDir().mkpath(root.filePath(QStringLiteral("Film/schon ein Ordner.mp4")));
  const std::vector<std::pair<QString, QString>> cases{
      {QStringLiteral("Film/schon ein Ordner.mp4"), QStringLiteral("ist ein Ordner")},
      {QStringLiteral("Film/film.avi"), QStringLiteral("braucht die Endung .mp4, .m4v oder .mov")},
      {QStringLiteral("Film/film"), QStringLiteral("braucht die Endung .mp4, .m4v oder .mov")},
  };
  for (const auto &[name, reason] : cases) {
    settings.outputFile = root.filePath(name);
    RecordingJobContext context;
    try {
      runJob(context, {JobKind::freshRender, settings, std::nullopt});
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << name.toStdString();
    } catch (const VideoProcessingError &error) {
      EXPECT_EQ(error.kind(), VideoProcessingError::Kind::invalidSettings);
      EXPECT_TRUE(error.description().contains(reason)) << error.description().toStdString();
      EXPECT_TRUE(error.description().contains(root.filePath(name)));
    }
    EXPECT_TRUE(context.messages().isEmpty()) << name.toStdString();
  }
  // The counterpart: the three permitted extensions raise no objection, and "film.MP4" shows that
  // their case does not matter.
  for (const QString &name :
       {QStringLiteral("film.MP4"), QStringLiteral("film.m4v"), QStringLiteral("film.mov")}) {
    EXPECT_EQ(outputFileMessage(root.filePath(name)), std::nullopt);
  }
}

TEST_F(RenderTest, ABrokenOrShortJoinNeverReplacesTheEarlierFilm) {
  // Three joins that exit 0 with a bad film: an empty file, a sound film cut to 1 s instead of 4
  // s, and a whole film reduced to 60 percent of its bytes. The exit code tells nothing in these
  // cases; only a look at the result does.
  const std::vector<std::pair<QString, QString>> joins{
      {QStringLiteral(": > \"$last\""), QStringLiteral("lässt sich nicht öffnen")},
      {QStringLiteral("'%1' \"$@\" && '%1' -v error -y -i \"$last\" -t 1 -c copy \"$last.kurz.mp4\""
                      " && mv \"$last.kurz.mp4\" \"$last\"")
           .arg(TestMedia::toolPath(QStringLiteral("ffmpeg"))),
       QStringLiteral("statt")},
      // ffmpeg killed or out of space after writing the header first may still exit 0.
      {QStringLiteral(
           "'%1' \"$@\" && truncate -s $(( $(stat -c %s \"$last\") * 6 / 10 )) \"$last\"")
           .arg(TestMedia::toolPath(QStringLiteral("ffmpeg"))),
       QStringLiteral("statt")},
  };
  for (const auto &[join, reason] : joins) {
    // Written anew on each pass, so that one case cannot hide what another did to the film.
    QFile earlier(output);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier film");
    earlier.close();
    settings.ffmpegExecutable = standInFFmpeg(root.path(), join);
    RecordingJobContext context;
    try {
      runJob(context, {JobKind::freshRender, settings, std::nullopt});
      ADD_FAILURE() << "a broken join was taken for the film";
    } catch (const VideoProcessingError &error) {
      EXPECT_EQ(error.kind(), VideoProcessingError::Kind::incompleteOutput);
      EXPECT_TRUE(error.description().startsWith(
          QStringLiteral("Die fertige Datei ist unvollständig (Schritt \"Concat\")")))
          << error.description().toStdString();
      EXPECT_TRUE(error.description().contains(reason)) << error.description().toStdString();
    }
    EXPECT_EQ(fileBytes(output), QByteArray("earlier film"));
    // The unfinished film must not stay behind under a hidden name either. QDir::Hidden is needed
    // because names with a leading dot are otherwise left out of the list.
    EXPECT_EQ(QDir(root.filePath(QStringLiteral("Film")))
                  .entryList({QStringLiteral(".*partial*")}, QDir::Files | QDir::Hidden),
              QStringList());
  }
}

// A normalisation that ended early (killed, or cut short by its drive) but exited 0, with its
// sound padded to the clip's length: the container's length is right, the picture is not.
TEST_F(RenderTest, AClipCutShortIsAnIncompleteStepNotASkippedSource) {
  // The script below copies the clip's sound track, so the clip has to have one.
  settings.removeAudio = false;
  const QString ffmpeg = TestMedia::toolPath(QStringLiteral("ffmpeg"));
  // Clips other than the first go straight to the real ffmpeg. The first is made in full, then its
  // picture is cut to 7 frames and put together with the untouched sound. "|| exit" hands on the
  // status of a failed step, so a fault in the script itself is not mistaken for the case under
  // test.
  settings.ffmpegExecutable = TestMedia::writeScript(
      root.filePath(QStringLiteral("short-clip-ffmpeg")),
      QStringLiteral(
          "for last; do :; done\n"
          "case \"$last\" in *clip_0001.mp4) ;; *) exec '%1' \"$@\";; esac\n"
          "'%1' \"$@\" || exit\n"
          "'%1' -v error -y -i \"$last\" -map 0:v -c copy -frames:v 7 \"$last.bild.mp4\" || exit\n"
          "'%1' -v error -y -i \"$last.bild.mp4\" -i \"$last\" -map 0:v -map 1:a -c copy "
          "-movflags +faststart \"$last.kurz.mp4\" || exit\n"
          "rm \"$last.bild.mp4\" && mv \"$last.kurz.mp4\" \"$last\"\n")
          .arg(ffmpeg));
  QFile earlier(output);
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  earlier.write("earlier film");
  earlier.close();
  RecordingJobContext context;
  try {
    runJob(context, {JobKind::freshRender, settings, std::nullopt});
    ADD_FAILURE() << "a clip cut short was taken for a clip";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error.kind(), VideoProcessingError::Kind::incompleteOutput);
    EXPECT_EQ(error.first(), QStringLiteral("Normalisieren von Baby 1 Wochen alt.mp4"));
    // A clip of 1 s at 15 fps needs 15 pictures. The count gives the loss away, since the sound
    // still fills the clip's length.
    EXPECT_EQ(error.second(), QStringLiteral("Sie hat 7 statt 15 Bilder."));
  }
  // A clip cut short says nothing about its source: listing the source as skipped would quietly
  // drop a good video from the film.
  EXPECT_TRUE(context.messages().filter(QStringLiteral("Übersprungen")).isEmpty())
      << context.messages().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(fileBytes(output), QByteArray("earlier film"));
}

TEST_F(RenderTest, AFullDiskIsNamedAndTheFailedRenderRemovesItsWorkingFolder) {
  settings.keepRenderCacheForReview = false;
  // The first clip's normalisation prints ffmpeg's message for a full disk and exits 1. The empty
  // join text is not reached, since the render ends at that clip.
  settings.ffmpegExecutable =
      standInFFmpeg(root.path(), QString(), QStringLiteral("clip_0001.mp4"),
                    QStringLiteral("[out#0/mp4] Error writing trailer: No space left on device"));
  VideoProcessor controller;
  controller.start(settings);
  controller.waitForJob();
  ASSERT_EQ(controller.state().kind, RenderState::Kind::failed);
  // The controller still names the working folder after the failure, so the test can compare the
  // message with it and then see that it is gone.
  ASSERT_TRUE(controller.temporaryDirectory().has_value());
  const QString folder = *controller.temporaryDirectory();
  // The message turns ffmpeg's output into the place that ran full and the step that was under
  // way.
  EXPECT_EQ(controller.state().failureMessage,
            QStringLiteral("Auf dem Laufwerk von %1 ist kein Platz mehr frei.\nSchritt: "
                           "Normalisieren von Baby 1 Wochen alt.mp4")
                .arg(folder));
  EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(RenderTest, ASecondRenderOfTheSameOutputIsRefusedAtOnce) {
  // Held until the end of the test body, as a running render would hold it. runJob has to fail at
  // once; if it waited for the lock, this test would hang.
  const OutputLock running(output);
  RecordingJobContext context;
  try {
    runJob(context, {JobKind::freshRender, settings, std::nullopt});
    ADD_FAILURE() << "two renders of one output";
  } catch (const FileSystemError &error) {
    EXPECT_TRUE(error.description().contains(output)) << error.description().toStdString();
    EXPECT_TRUE(error.description().contains(QStringLiteral("anderen Render")));
  }
  // The refusal comes before a cache is put beside the film, where it could collide with that of
  // the running render.
  EXPECT_FALSE(QFileInfo::exists(siblingWithExtension(QStringLiteral("miravel-cache"))));
}

TEST(CamcorderAndPhoneRenderTest, MtsAndThreeGpSourcesBecomeClipsWithSound) {
  ensureCoreApplication();
  QTemporaryDir root;
  const QString input = root.filePath(QStringLiteral("Videos"));
  QDir().mkpath(input);
  // ffmpeg picks MPEG-TS and 3GP by the extensions, as camcorders and phones write them.
  TestMedia::makeVideo(input + QStringLiteral("/Baby 1 Wochen alt.MTS"), 2, 160, 120, 25, true);
  // Both sources last exactly as long as the 2 s segment set below, and differ in size and frame
  // rate.
  TestMedia::makeVideo(input + QStringLiteral("/Baby 2 Wochen alt.3gp"), 2, 176, 144, 15, true);
  RenderSettings settings;
  settings.inputFolder = input;
  settings.outputFile = root.filePath(QStringLiteral("Film.mp4"));
  settings.videoEncoder = VideoEncoder::x264;
  settings.outputFormat = OutputFormat::keepOriginal;
  settings.removeAudio = false;
  settings.segmentLength = 2;
  settings.targetClipLength = 1;
  settings.transitionLength = 0;
  settings.fps = 15;
  RecordingJobContext context;

  const RenderOutcome outcome = runJob(context, {JobKind::freshRender, settings, std::nullopt});

  ASSERT_EQ(outcome.project.clips.size(), 2u);
  EXPECT_EQ(outcome.project.clips[0].displayName, QStringLiteral("Baby 1 Wochen alt.MTS"));
  EXPECT_EQ(outcome.project.clips[1].displayName, QStringLiteral("Baby 2 Wochen alt.3gp"));
  const TestMedia::MediaInfo film = TestMedia::probe(*settings.outputFile);
  // Two clips of 1 s, with the same tolerance as in the first test.
  EXPECT_NEAR(film.durationSeconds, 2.0, 1.0 / 15 + 0.05);
  EXPECT_TRUE(film.hasAudio);
  // No warning means that neither container was skipped as unreadable.
  EXPECT_TRUE(context.warnings().isEmpty());
}
