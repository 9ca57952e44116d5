/*
 * Runs the miravel-render executable as a child process on small generated videos and judges it
 * from outside: by exit code, the two output streams, the files on disk and the processes still
 * alive. Each test has its own temporary folder with two source videos and a configuration folder
 * in it. Tests of a whole call use run(), which waits for the end; tests that send a signal start
 * the child themselves and read its log until the wanted phase has begun. Re-render tests first
 * make a film and then pass its project file to --project, and the log lines "Cache verwendet" and
 * "Normalisiere" tell which clips were reused and which were made again.
 */
#include "model/MiravelProject.h"
#include "render/OutputLock.h"
#include "settings/PersistedRenderSettings.h"
#include "settings/QStringPrinter.h"
#include "tools/MiravelError.h"

#include "support/BlockingStandIn.h"
#include "support/FileContents.h"
#include "support/TestApplication.h"
#include "support/TestMedia.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

using FileContents::fileBytes;
using FileContents::folderContents;

namespace {

// Whether a process whose command line names `text` still runs.
bool processNaming(const QString &text) {
  // With -f pgrep matches against the whole command line, not just the program's name, so a path
  // among the arguments is enough to find a child. It leaves itself out of the result, and empty
  // output means that nothing matched.
  QProcess pgrep;
  pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), text});
  pgrep.waitForFinished();
  return !pgrep.readAllStandardOutput().trimmed().isEmpty();
}

// The streams stay apart because the tests hold the program to a division: the log goes to
// standard output, the reason for a failure to standard error. The exit code starts at -1, which
// none of the tests expects.
struct CommandRun {
  int exitCode = -1;
  QString out;
  QString err;
};

// Runs miravel-render in its own configuration folder, so that the user's settings are never
// read or written.
class RenderCommandTest : public ::testing::Test {
protected:
  // The two names fix the clip numbers that later tests look for: "a 1" becomes clip_0001.mp4 and
  // "a 2" clip_0002.mp4. The folder "out" is not made here, so a render has to create the folder
  // of its output itself.
  void SetUp() override {
    ensureCoreApplication();
    input = root.filePath(QStringLiteral("Videos"));
    QDir().mkpath(input);
    TestMedia::makeVideo(input + QStringLiteral("/a 1 Wochen alt.mp4"), 2, 160, 120, 30);
    TestMedia::makeVideo(input + QStringLiteral("/a 2 Wochen alt.mp4"), 2, 160, 120, 30);
    output = root.filePath(QStringLiteral("out/film.mp4"));
  }

  // Half a second for each clip and no transition make the film's length easy to foretell: two
  // clips give 1.0 s and three give 1.5 s. The update tests check their films against these sums,
  // so a change of targetClipLength or transitionLength here changes what they must expect.
  QStringList quickSettings() const {
    return {QStringLiteral("--set"), QStringLiteral("videoEncoder=CPU: libx264"),
            QStringLiteral("--set"), QStringLiteral("outputFormat=Originalformat beibehalten"),
            QStringLiteral("--set"), QStringLiteral("segmentLength=1"),
            QStringLiteral("--set"), QStringLiteral("targetClipLength=0.5"),
            QStringLiteral("--set"), QStringLiteral("transitionLength=0"),
            QStringLiteral("--set"), QStringLiteral("fps=10")};
  }

  // The process comes in by reference because ASSERT_TRUE needs a function that returns nothing. A
  // failed start leaves only this helper, not the test that called it. The environment has to be
  // set before start(), since the child gets its copy then.
  void startProcess(QProcess &process, const QStringList &arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(MIRAVEL_RENDER_EXECUTABLE), arguments);
    ASSERT_TRUE(process.waitForStarted());
  }

  // The timeout of -1 waits without limit, so a slow machine cannot cut a render short. While it
  // waits, QProcess keeps taking the child's output into its own buffers, so a long log does not
  // block the child, and both streams can be read after the end.
  CommandRun run(const QStringList &arguments) {
    QProcess process;
    startProcess(process, arguments);
    process.waitForFinished(-1);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
  }

  // Renders the two videos of the folder into a film with its review cache.
  void renderReviewedFilm() {
    // The kept cache is what the callers need: with its clips a later --project call can reuse
    // what did not change.
    const CommandRun rendered =
        run(QStringList{QStringLiteral("--input"), input, QStringLiteral("--output"), output,
                        QStringLiteral("--set"), QStringLiteral("keepRenderCacheForReview=true")} +
            quickSettings());
    // A failed assertion returns from this helper only. The callers therefore wrap the call in
    // ASSERT_NO_FATAL_FAILURE, or they would go on without a film.
    ASSERT_EQ(rendered.exitCode, 0) << rendered.err.toStdString();
  }

  // The folder is deleted with the fixture. Sources, configuration and films all lie below it, so
  // its path also serves to recognise the processes that belong to the running test.
  QTemporaryDir root;
  QString input;
  QString output;
};

} // namespace

// Log texts are matched from the closing bracket before the message, so that the message has to
// begin there, and where the text ends in a line break it has to end there too.
TEST_F(RenderCommandTest, RendersAndPrintsTheLogAsStored) {
  const CommandRun result =
      run(QStringList{QStringLiteral("--input"), input, QStringLiteral("--output"), output} +
          quickSettings());
  EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
  EXPECT_TRUE(QFile::exists(output));
  EXPECT_TRUE(result.out.contains(QStringLiteral("] 2 Video(s) gefunden.\n")));
  EXPECT_TRUE(result.out.contains(QStringLiteral("] Fertig: ") + output + QStringLiteral("\n")));
  // QProcess connects standard error to a pipe, so the program sees no terminal there, and a
  // successful render must leave the stream empty.
  EXPECT_TRUE(result.err.isEmpty()) << "no progress line without a terminal";
  // This path is below the folder given as XDG_CONFIG_HOME, so a settings file written by the
  // child would turn up here.
  EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("config/Miravel/settings.json"))))
      << "the front end never writes the settings file";
}

// A file that names only some keys renders with the defaults for the rest and says which, and a
// value the window's field takes by typing (off the arrows' step) is one the command line takes.
TEST_F(RenderCommandTest, APartialSettingsFileRendersWithDefaultsAndNamesThem) {
  // quickSettings() sets segmentLength and outputFormat as well, yet the notice must still list
  // them: it speaks of what the file leaves out, not of what finally applies.
  QFile settingsFile(root.filePath(QStringLiteral("teil.json")));
  ASSERT_TRUE(settingsFile.open(QIODevice::WriteOnly));
  settingsFile.write(R"({"targetClipLength": 1.3, "transitionLength": 0.25, "fps": 12})");
  settingsFile.close();
  const CommandRun result =
      run(QStringList{QStringLiteral("--input"), input, QStringLiteral("--output"), output,
                      QStringLiteral("--settings"), settingsFile.fileName()} +
          quickSettings());
  EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
  EXPECT_TRUE(QFile::exists(output));
  // Only the beginning of the list is matched, so keys may follow outputFormat without breaking
  // the test.
  const qsizetype notice = result.out.indexOf(
      QStringLiteral("Hinweis: Die Einstellungsdatei nennt nicht alle Schlüssel; mit der "
                     "Vorgabe gelten: renderMode, segmentLength, outputFormat"));
  EXPECT_GE(notice, 0) << result.out.toStdString();
  // Cuts the notice out of the log, from its first word up to but not including the line break.
  // The checks below need this: other log lines may name fps, and endsWith() has to meet the end
  // of the sentence.
  const QString noticeLine = result.out.mid(notice, result.out.indexOf('\n', notice) - notice);
  EXPECT_FALSE(noticeLine.contains(QStringLiteral("fps"))) << noticeLine.toStdString();
  EXPECT_FALSE(noticeLine.contains(QStringLiteral("targetClipLength")));
  // Keys added later keep, when absent, what the file's version did, and the notice says so.
  EXPECT_TRUE(noticeLine.endsWith(QStringLiteral(
      "; wie vor ihrer Einführung gelten: includePhotos, encodingPreset, faceTracking.")))
      << noticeLine.toStdString();
}

// Exit code 2 stands for a call that cannot be accepted, as against 1 for a render that was begun
// and failed. Every case must also say something on standard error.
TEST_F(RenderCommandTest, WrongUseExitsWithTwo) {
  QFile broken(root.filePath(QStringLiteral("settings.json")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // This is valid JSON with a known key, but the number is written as a string. It must be
  // refused, not converted to 30.
  broken.write("{\"fps\": \"30\"}");
  broken.close();
  // In order: a value of the wrong type in the file, a file that does not exist, an unknown key, a
  // value that is no number and an unknown option.
  const std::vector<QStringList> cases{
      {QStringLiteral("--settings"), broken.fileName()},
      {QStringLiteral("--settings"), root.filePath(QStringLiteral("fehlt.json"))},
      {QStringLiteral("--set"), QStringLiteral("framerate=30")},
      {QStringLiteral("--set"), QStringLiteral("fps=dreißig")},
      {QStringLiteral("--bunt")},
  };
  for (const QStringList &arguments : cases) {
    const CommandRun result = run(arguments);
    EXPECT_EQ(result.exitCode, 2) << arguments.join(' ').toStdString();
    EXPECT_FALSE(result.err.trimmed().isEmpty());
  }
}

// The call itself is well formed and only the input folder is missing, so the code is 1. The
// reason has to name the folder on standard error, and the log has to record the error as well.
TEST_F(RenderCommandTest, FailedRenderPrintsTheReasonAndExitsWithOne) {
  const CommandRun result =
      run(QStringList{QStringLiteral("--input"), root.filePath(QStringLiteral("gibtsnicht")),
                      QStringLiteral("--output"), output} +
          quickSettings());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(result.err.contains(QStringLiteral("gibtsnicht"))) << result.err.toStdString();
  EXPECT_TRUE(result.out.contains(QStringLiteral("] Fehler: ")));
}

// The signal goes to the one process, not to its group, so ffmpeg does not get it from here and
// the program itself has to stop what it started.
TEST_F(RenderCommandTest, InterruptCancelsCleansUpAndExitsWith130) {
  QProcess process;
  startProcess(process,
               QStringList{QStringLiteral("--input"), input, QStringLiteral("--output"), output,
                           QStringLiteral("--set"), QStringLiteral("videoEncoder=CPU: libx264"),
                           QStringLiteral("--set"), QStringLiteral("segmentLength=2"),
                           QStringLiteral("--set"), QStringLiteral("targetClipLength=1.5")});
  QByteArray out;
  // Waits until the first clip is being made, so that the signal meets a render at work.
  // waitForReadyRead() returns false when the child ends or stays silent for 60 s, which ends the
  // loop, and the assertion below then fails.
  while (!out.contains("Normalisiere") && process.waitForReadyRead(60000)) {
    out += process.readAllStandardOutput();
  }
  ASSERT_TRUE(out.contains("Normalisiere"));
  ::kill(pid_t(process.processId()), SIGINT);
  // The cancel's own length is no part of the test: it ends, or the test's timeout says it hangs.
  ASSERT_TRUE(process.waitForFinished(-1));
  // The lines of the cancel come after the last read of the loop, so the rest of the stream has to
  // be fetched before it is searched.
  out += process.readAllStandardOutput();
  // The code follows the shell's convention of 128 plus the signal's number: 128 + 2 for SIGINT.
  EXPECT_EQ(process.exitCode(), 130);
  EXPECT_TRUE(out.contains("Rendern abgebrochen."));
  EXPECT_FALSE(QDir(pathWithReplacedExtension(output, QStringLiteral("miravel-cache"))).exists());
  QProcess pgrep;
  pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), output});
  pgrep.waitForFinished();
  EXPECT_TRUE(pgrep.readAllStandardOutput().trimmed().isEmpty())
      << "an ffmpeg child was left running";
}

// Covers both outcomes of --segment: a number that no clip has, and a real move that makes only
// the moved clip again.
TEST_F(RenderCommandTest, ProjectModeMovesASegmentAndRejectsUnknownClips) {
  ASSERT_EQ(run(QStringList{QStringLiteral("--input"), input, QStringLiteral("--output"), output} +
                quickSettings())
                .exitCode,
            0);
  const QString project = projectFilePath(output);
  // Clips are counted from 1 and this film has two, so 7 names none of them. That is wrong use,
  // hence 2, and the message must name the clip.
  const CommandRun unknown = run(QStringList{QStringLiteral("--project"), project,
                                             QStringLiteral("--segment"), QStringLiteral("7=1")} +
                                 quickSettings());
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_TRUE(unknown.err.contains(QStringLiteral("Clip 7"))) << unknown.err.toStdString();

  // "2=0.8" lets the second clip's segment start at 0.8 s. The first clip is untouched and must
  // come from the cache. With --confirm the review is over, so the cache must be gone after this
  // render.
  const CommandRun moved =
      run(QStringList{QStringLiteral("--project"), project, QStringLiteral("--segment"),
                      QStringLiteral("2=0.8"), QStringLiteral("--confirm")} +
          quickSettings());
  EXPECT_EQ(moved.exitCode, 0) << moved.err.toStdString();
  EXPECT_TRUE(
      moved.out.contains(QStringLiteral("] Cache verwendet: a 1 Wochen alt.mp4 -> clip_0001.mp4")));
  EXPECT_TRUE(moved.out.contains(QStringLiteral("] Render-Cache gelöscht: ")));
  EXPECT_FALSE(QDir(pathWithReplacedExtension(output, QStringLiteral("miravel-cache"))).exists());
}

TEST_F(RenderCommandTest, UpdateTakesNewVideosInAndRendersOnlyThem) {
  ASSERT_EQ(
      run(QStringList{QStringLiteral("--input"), input, QStringLiteral("--output"), output,
                      QStringLiteral("--set"), QStringLiteral("keepRenderCacheForReview=true")} +
          quickSettings())
          .exitCode,
      0);
  // One video comes and one goes, so the folder still holds two. An update that only compared the
  // number of files would see no change.
  TestMedia::makeVideo(input + QStringLiteral("/a 3 Wochen alt.mp4"), 2, 160, 120, 30);
  ASSERT_TRUE(QFile::remove(input + QStringLiteral("/a 1 Wochen alt.mp4")));
  const QString project = projectFilePath(output);

  const CommandRun updated =
      run(QStringList{QStringLiteral("--project"), project, QStringLiteral("--update")} +
          quickSettings());
  EXPECT_EQ(updated.exitCode, 0) << updated.err.toStdString();
  EXPECT_TRUE(updated.out.contains(QStringLiteral(
      "] Projekt aktualisiert: 1 neues Video, 0 neue Mehrfach-Versionen, 1 entfernt.")))
      << updated.out.toStdString();
  // The remaining clip keeps the number 2 although clip 1 is gone, and the new one gets 3. If the
  // clips were numbered afresh, the kept clip file would no longer fit its name.
  EXPECT_TRUE(updated.out.contains(
      QStringLiteral("] Cache verwendet: a 2 Wochen alt.mp4 -> clip_0002.mp4")));
  EXPECT_EQ(updated.out.count(QStringLiteral("] Normalisiere ")), 1);
  EXPECT_TRUE(
      updated.out.contains(QStringLiteral("] Normalisiere a 3 Wochen alt.mp4 -> clip_0003.mp4")));
  // Two clips of 0.5 s make 1.0 s. If the removed video were still in the film it would last 1.5
  // s, well outside the tolerance of 0.15 s.
  EXPECT_NEAR(TestMedia::probe(output).durationSeconds, 1.0, 0.15);

  // Here --input names another folder for the update to search. That it cannot be read shows only
  // when the update looks, so this counts as a failed run with code 1 and not as wrong use.
  const CommandRun missing =
      run(QStringList{QStringLiteral("--project"), project, QStringLiteral("--update"),
                      QStringLiteral("--input"), root.filePath(QStringLiteral("fehlt"))} +
          quickSettings());
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(missing.err.contains(QStringLiteral("Der Input-Ordner konnte nicht gelesen werden")))
      << missing.err.toStdString();
}

// A scripted weekly update names only the project: the film keeps the captions, the order and
// the clip shape it was made with, instead of taking the window's settings of the day.
TEST_F(RenderCommandTest, AnUpdateWithoutSettingsKeepsThoseTheProjectWasMadeWith) {
  // Caption and sort order are set here to values that the later calls do not repeat, so they can
  // reach the update only through the project.
  ASSERT_EQ(
      run(QStringList{QStringLiteral("--input"), input, QStringLiteral("--output"), output,
                      QStringLiteral("--set"), QStringLiteral("keepRenderCacheForReview=true"),
                      QStringLiteral("--set"), QStringLiteral("captionMode=Datum"),
                      QStringLiteral("--set"),
                      QStringLiteral("sortMode=Alter in Wochen aufsteigend")} +
          quickSettings())
          .exitCode,
      0);
  // First by name, last by age; the date in its name is its caption.
  TestMedia::makeVideo(input + QStringLiteral("/0 Baby 3 Wochen alt 2024-03-12.mp4"), 2, 160, 120,
                       30);
  const QString project = projectFilePath(output);

  // quickSettings() is left out on purpose: with any --set the update would no longer show where
  // its settings come from.
  const CommandRun updated =
      run({QStringLiteral("--project"), project, QStringLiteral("--update")});
  EXPECT_EQ(updated.exitCode, 0) << updated.err.toStdString();
  EXPECT_TRUE(updated.out.contains(QStringLiteral("Einstellungen: wie beim letzten Render")))
      << updated.out.toStdString();
  // Only the new video may be encoded. If the update took other clip settings than the first
  // render, the two old clips would not fit and would be made again too.
  EXPECT_EQ(updated.out.count(QStringLiteral("] Normalisiere ")), 1) << updated.out.toStdString();
  EXPECT_TRUE(updated.out.contains(
      QStringLiteral("] Normalisiere 0 Baby 3 Wochen alt 2024-03-12.mp4 -> clip_0003.mp4")));
  EXPECT_TRUE(updated.out.contains(QStringLiteral("] Beschriftung Clip 3: 12. März 2024")));
  // Three clips of 0.5 s without transitions: the length shows that the project's targetClipLength
  // and transitionLength were kept.
  EXPECT_NEAR(TestMedia::probe(output).durationSeconds, 1.5, 0.15);

  // What the command line sets still wins, and the log says which.
  const CommandRun changed = run({QStringLiteral("--project"), project, QStringLiteral("--set"),
                                  QStringLiteral("captionMode=Keine")});
  // A single --set changes its own key and leaves the rest to the project. With captions off, no
  // clip may get a caption line.
  EXPECT_EQ(changed.exitCode, 0) << changed.err.toStdString();
  EXPECT_TRUE(changed.out.contains(QStringLiteral("geändert mit --set: captionMode")));
  EXPECT_EQ(changed.out.count(QStringLiteral("] Beschriftung Clip")), 0);
}

TEST_F(RenderCommandTest, ValuesNoControlAllowsExitWithTwoNamingKeyValueAndRange) {
  QFile settingsFile(root.filePath(QStringLiteral("settings.json")));
  ASSERT_TRUE(settingsFile.open(QIODevice::WriteOnly));
  // Starts from a complete set of stored settings and spoils a single value, so that the bad
  // segmentLength is the only thing to complain about and no notice on absent keys gets into the
  // output.
  QJsonObject stored = persistedSettingsObject(RenderSettings{});
  stored.insert(QStringLiteral("segmentLength"), 1e-9);
  settingsFile.write(QJsonDocument(stored).toJson());
  settingsFile.close();
  struct Case {
    QStringList arguments;
    QString expected;
  };
  // The cases break different parts of the rule. 1000000000 is above the range of fps, while 0.255
  // lies within 0 to 5 but has three decimal places where two are allowed. The last case shows
  // that a value from a file is held to the same limits as one from --set.
  const std::vector<Case> cases{
      {{QStringLiteral("--set"), QStringLiteral("fps=1000000000")},
       QStringLiteral("Der Wert 1000000000 für fps ist nicht erlaubt: erlaubt sind Werte von 1 bis "
                      "120 als ganze Zahl.")},
      {{QStringLiteral("--set"), QStringLiteral("transitionLength=0.255")},
       QStringLiteral("Der Wert 0.255 für transitionLength ist nicht erlaubt: erlaubt sind Werte "
                      "von 0 bis 5 mit höchstens 2 Nachkommastellen.")},
      {{QStringLiteral("--set"), QStringLiteral("captionHeightRatio=0.2")},
       QStringLiteral("Der Wert 0.2 für captionHeightRatio ist nicht erlaubt: erlaubt sind Werte "
                      "von 0.02 bis 0.1 mit höchstens 4 Nachkommastellen.")},
      {{QStringLiteral("--set"), QStringLiteral("musicVolume=1.5")},
       QStringLiteral("Der Wert 1.5 für musicVolume ist nicht erlaubt: erlaubt sind Werte von 0 "
                      "bis 1 mit höchstens 2 Nachkommastellen.")},
      {{QStringLiteral("--settings"), settingsFile.fileName()},
       QStringLiteral("Der Wert 1e-09 für segmentLength ist nicht erlaubt: erlaubt sind Werte von "
                      "1 bis 120 mit höchstens 2 Nachkommastellen.")},
  };
  for (const Case &c : cases) {
    const CommandRun result =
        run(QStringList{QStringLiteral("--input"), input, QStringLiteral("--output"), output} +
            c.arguments);
    EXPECT_EQ(result.exitCode, 2) << c.arguments.join(' ').toStdString();
    // The whole text is compared, not a part of it, so nothing else may stand on standard error,
    // and a change of wording or of a limit has to be made here too.
    EXPECT_EQ(result.err.trimmed(), c.expected);
    EXPECT_TRUE(result.out.isEmpty()) << "nothing ran";
  }
}

// These three signals would end a process by default. The program has to catch each one and cancel
// as it does for Ctrl+C.
TEST_F(RenderCommandTest, HangupQuitAndTerminateCancelLikeInterrupt) {
  for (const int signal : {SIGHUP, SIGQUIT, SIGTERM}) {
    QProcess process;
    // Each signal gets a temporary folder of its own, such as tmp15 for SIGTERM, so that whatever
    // is found there after the run came from that run.
    const QString temporary = root.filePath(QStringLiteral("tmp%1").arg(signal));
    QDir().mkpath(temporary);
    // The environment is built here and not by startProcess() because the child also needs TMPDIR,
    // which sends its temporary files into the folder checked below.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(MIRAVEL_RENDER_EXECUTABLE),
                  QStringList{QStringLiteral("--input"), input, QStringLiteral("--output"), output,
                              QStringLiteral("--set"),
                              QStringLiteral("keepRenderCacheForReview=false"),
                              QStringLiteral("--set"), QStringLiteral("videoEncoder=CPU: libx264"),
                              QStringLiteral("--set"), QStringLiteral("segmentLength=2"),
                              QStringLiteral("--set"), QStringLiteral("targetClipLength=1.5")});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray out;
    while (!out.contains("Normalisiere") && process.waitForReadyRead(60000)) {
      out += process.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("Normalisiere"));
    ::kill(pid_t(process.processId()), signal);
    ASSERT_TRUE(process.waitForFinished(60000));
    out += process.readAllStandardOutput();
    // A normal exit shows that the signal was handled. A process that the signal itself had ended
    // would be reported as CrashExit.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << signal;
    // This gives 129 for SIGHUP, 131 for SIGQUIT and 143 for SIGTERM.
    EXPECT_EQ(process.exitCode(), 128 + signal);
    EXPECT_TRUE(out.contains("Rendern abgebrochen.")) << signal;
    EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList())
        << "the working folder was left behind";
    QProcess pgrep;
    pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), output});
    pgrep.waitForFinished();
    EXPECT_TRUE(pgrep.readAllStandardOutput().trimmed().isEmpty())
        << "an ffmpeg child was left running";
  }
}

// SIGKILL cannot be caught, so the program gets no chance to stop its children, and no handler of
// its own can help here.
TEST_F(RenderCommandTest, AKilledRenderTakesItsFFmpegAlong) {
  // The stand-in ffmpeg says who it is when it normalises and then waits to be ended.
  const QString ffmpeg = TestMedia::toolPath(QStringLiteral("ffmpeg"));
  // The empty loop leaves the last argument in $last, which for an ffmpeg call is the output file.
  // For clip_0001.mp4 the script prints its process number and turns into sleep; exec keeps that
  // number, so the printed one belongs to the waiting process. Calls with another ending go on to
  // the real ffmpeg with their arguments unchanged.
  const QString standIn = TestMedia::writeScript(
      root.filePath(QStringLiteral("stand-in-ffmpeg")),
      QStringLiteral(
          "for last; do :; done\n"
          "case \"$last\" in *clip_0001.mp4) echo \"ffmpeg-pid=$$\"; exec sleep 60;; esac\n"
          "exec '%1' \"$@\"\n")
          .arg(ffmpeg));
  QProcess process;
  startProcess(process, QStringList{QStringLiteral("--input"), input, QStringLiteral("--output"),
                                    output, QStringLiteral("--set"),
                                    QStringLiteral("ffmpegExecutablePath=") + standIn} +
                            quickSettings());
  QByteArray out;
  while (!out.contains("ffmpeg-pid=") && process.waitForReadyRead(60000)) {
    out += process.readAllStandardOutput();
  }
  const qsizetype at = out.indexOf("ffmpeg-pid=");
  ASSERT_GE(at, 0) << out.toStdString();
  // 11 is the length of "ffmpeg-pid=". For "ffmpeg-pid=4711" at position 0 the line break is at
  // 15, so 15 - 0 - 11 = 4 characters are read, the number 4711.
  const pid_t child = pid_t(out.mid(at + 11, out.indexOf('\n', at) - at - 11).toInt());
  ASSERT_GT(child, 0);
  // The child belongs to miravel-render, so the test cannot wait for it with waitpid(). A pidfd
  // can be watched by any process and stays tied to this very process even if its number is given
  // out again later. It has to be opened before the kill, while the child is known to exist.
  const int childHandle = int(::syscall(SYS_pidfd_open, child, 0));
  ASSERT_GE(childHandle, 0);
  ::kill(pid_t(process.processId()), SIGKILL);
  ASSERT_TRUE(process.waitForFinished(60000));
  // A pidfd becomes readable when its process ends. poll() then returns 1, and it returns 0 if 60
  // s pass first.
  pollfd ended{childHandle, POLLIN, 0};
  EXPECT_EQ(::poll(&ended, 1, 60000), 1) << "the ffmpeg child outlived its parent";
  ::close(childHandle);
}

// An update goes through several phases before the film is written. The test halts it in three of
// them, sends two signals in each and checks that the output is locked at that moment, that the
// cancel ends properly and that the project file stays usable.
TEST_F(RenderCommandTest, SignalsInEveryPhaseOfAnUpdateCancelItUnderItsOneLock) {
  ASSERT_NO_FATAL_FAILURE(renderReviewedFilm());
  const QString newVideo = QStringLiteral("a 3 Wochen alt.mp4");
  TestMedia::makeVideo(QDir(input).filePath(newVideo), 2, 160, 120, 30);
  const QString project = projectFilePath(output);
  // Each run starts from these bytes, because a run before it may already have taken the new video
  // into the project.
  const QByteArray projectBefore = fileBytes(project);
  struct Phase {
    const char *name;
    // The tool that waits, and the end of the argument it waits at.
    QString tool;
    QString blockedEnding;
    // A log line that shows the phase has begun; none: the waiting tool's start shows it.
    QString begun;
    // Added after quickSettings(), for a phase that only runs when it is switched on.
    QStringList settings;
  };
  const std::vector<Phase> phases{
      {"probing", QStringLiteral("ffprobe"), newVideo, {}, {}},
      {"matching",
       QStringLiteral("ffmpeg"),
       QStringLiteral("clip_0003.mp4"),
       QStringLiteral("] Bestes Segment: analysiere Augen/Gesicht in ") + newVideo,
       {QStringLiteral("--set"), QStringLiteral("bestSegmentDetectionEnabled=true")}},
      {"re-rendering", QStringLiteral("ffmpeg"), QStringLiteral("clip_0003.mp4"), {}, {}},
  };
  int attempt = 0;
  for (const Phase &phase : phases) {
    for (const int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(phase.name) + " " + std::to_string(signal));
      {
        // The block closes the file before the child starts; until then the written bytes might
        // still be in the buffer of QFile. Opening with WriteOnly cuts off what the run before
        // left.
        QFile restored(project);
        ASSERT_TRUE(restored.open(QIODevice::WriteOnly));
        restored.write(projectBefore);
      }
      const QString tools = root.filePath(QStringLiteral("tools%1").arg(++attempt));
      QDir().mkpath(tools);
      // Declared before the process and so destroyed after it: the script stays in place for as
      // long as the child may call it.
      const BlockingStandIn standIn(tools, phase.tool, phase.blockedEnding);
      QProcess process;
      startProcess(process,
                   QStringList{QStringLiteral("--project"), project, QStringLiteral("--update"),
                               QStringLiteral("--set"),
                               phase.tool + QStringLiteral("ExecutablePath=") + standIn.path()} +
                       quickSettings() + phase.settings);
      QByteArray out;
      if (!phase.begun.isEmpty()) {
        while (!out.contains(phase.begun.toUtf8()) && process.waitForReadyRead(60000)) {
          out += process.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains(phase.begun.toUtf8())) << out.toStdString();
      } else {
        ASSERT_TRUE(standIn.waitUntilBlocked()) << "the phase never began";
      }
      // The lock is tried from the test's own process while the update is held or working. It has
      // to be refused in every phase, which shows that the update takes it before its first search
      // and not only for the render.
      EXPECT_THROW(OutputLock another(output), FileSystemError)
          << "another render could take the output in this phase";
      ::kill(pid_t(process.processId()), signal);
      ASSERT_TRUE(process.waitForFinished(60000)) << "the cancel never ended";
      out += process.readAllStandardOutput();
      EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(process.exitCode(), 128 + signal) << out.toStdString();
      EXPECT_TRUE(out.contains("] Rendern abgebrochen.")) << out.toStdString();
      // A probe that is stopped by the cancel fails just as one of a damaged file does. The log
      // must not blame the video for it.
      EXPECT_FALSE(out.contains("nicht lesbar")) << "a stopped probe is no unreadable file";
      EXPECT_FALSE(out.contains("] Fertig")) << "nothing is rendered after the signal";
      EXPECT_FALSE(processNaming(root.path())) << "a child was left running";
      const QByteArray projectAfter = fileBytes(project);
      // The cancel may come before or after the update has written the project, and both are
      // allowed. If the file changed, it must still decode and hold the new video; a half-written
      // file or one changed in another way fails.
      if (projectAfter != projectBefore) {
        QString error;
        const std::optional<MiravelProject> updated = decodeProject(projectAfter, &error);
        ASSERT_TRUE(updated.has_value()) << error.toStdString();
        EXPECT_TRUE(std::any_of(
            updated->clips.begin(), updated->clips.end(),
            [&](const MiravelProjectClip &clip) { return clip.displayName == newVideo; }))
            << "the project file was changed but not updated";
      }
    }
  }
}

// Both a new and a removed video wait for the update, so going ahead would have to change the
// project and the cache.
TEST_F(RenderCommandTest, UpdateOfALockedOutputFailsAtOnceAndChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(renderReviewedFilm());
  TestMedia::makeVideo(input + QStringLiteral("/a 3 Wochen alt.mp4"), 2, 160, 120, 30);
  ASSERT_TRUE(QFile::remove(input + QStringLiteral("/a 1 Wochen alt.mp4")));
  const QString project = projectFilePath(output);
  const QString cache = pathWithReplacedExtension(output, QStringLiteral("miravel-cache"));
  const QByteArray projectBefore = fileBytes(project);
  const std::map<QString, QString> cacheBefore = folderContents(cache);
  // If the cache were empty here, the comparison at the end would hold without proving anything.
  ASSERT_FALSE(cacheBefore.empty());

  // Held until the test ends, so it stands for another render that is busy with the same output
  // during the whole call.
  const OutputLock otherRender(output);
  // The edit waits for the lock with the update: refused, it is written nowhere.
  const CommandRun updated =
      run(QStringList{QStringLiteral("--project"), project, QStringLiteral("--segment"),
                      QStringLiteral("2=0.8"), QStringLiteral("--update")} +
          quickSettings());
  // The call is correct and only comes at the wrong time, so the code is 1 and not 2.
  EXPECT_EQ(updated.exitCode, 1);
  EXPECT_EQ(updated.err.trimmed(),
            QStringLiteral("Die Output-Datei %1 wird gerade von einem anderen Render erstellt. "
                           "Bitte warte, bis er beendet ist, oder wähle eine andere "
                           "Output-Datei.")
                .arg(output));
  EXPECT_FALSE(updated.out.contains(QStringLiteral("Neue Videos suchen")))
      << "nothing is looked at before the lock is taken";
  // The comparison is made inside EXPECT_TRUE, so a failure prints the message and not the
  // contents of both files.
  EXPECT_TRUE(fileBytes(project) == projectBefore) << "the project file changed";
  EXPECT_EQ(folderContents(cache), cacheBefore);
}

namespace {

// Makes the folder as well, since the caller removes it before each case. The bytes reach the disk
// when the file object goes out of scope, thus before the caller starts a render.
void writeProject(const QString &path, const MiravelProject &project) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(encodeProject(project));
}

// Every file and folder below `folder`, one line each: its path inside it and a hash of its bytes.
QStringList treeContents(const QString &folder) {
  // A folder gets a line with a slash at its end before the lines of its contents, so that an
  // empty folder counts too. A folder "a" with the file "b" gives "a/" and "a/b" followed by the
  // hash. QDir sorts by name unless told otherwise, so two lists of the same tree are equal line
  // by line. A folder that does not exist gives an empty list.
  QStringList contents;
  for (const QFileInfo &entry :
       QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
    if (entry.isDir()) {
      contents.append(entry.fileName() + QLatin1Char('/'));
      for (const QString &line : treeContents(entry.filePath())) {
        contents.append(entry.fileName() + QLatin1Char('/') + line);
      }
    } else {
      contents.append(entry.fileName() + QLatin1Char(' ') +
                      QString::fromLatin1(QCryptographicHash::hash(fileBytes(entry.filePath()),
                                                                   QCryptographicHash::Sha256)
                                              .toHex()));
    }
  }
  return contents;
}

} // namespace

// A project file is data: wherever it says the film, its cache or its file lie, an update writes
// and deletes only beside the project file, in the cache of the output it renders.
TEST_F(RenderCommandTest, HostileProjectsAreRefusedBeforeAnythingIsWrittenOrDeleted) {
  ASSERT_NO_FATAL_FAILURE(renderReviewedFilm());
  // The folder of the real film and its cache, which must stay as it is whatever a project file in
  // the other folder says.
  const QString victim = QFileInfo(output).absolutePath();
  const QString stranger = root.filePath(QStringLiteral("fremd"));
  QString error;
  const std::optional<MiravelProject> original =
      decodeProject(fileBytes(projectFilePath(output)), &error);
  ASSERT_TRUE(original.has_value()) << error.toStdString();
  // One source is gone, so that an update would remove its clip and the clip's file.
  ASSERT_TRUE(QFile::remove(input + QStringLiteral("/a 1 Wochen alt.mp4")));

  // The film and the project file fit together in the foreign folder, but cacheDirectoryPath still
  // points to the cache of the real film. Only that path is wrong.
  MiravelProject anotherCache = *original;
  anotherCache.outputFilePath = QDir(stranger).filePath(QStringLiteral("eigen.mp4"));
  // Here film and cache agree with each other and lie in the real film's folder, while the project
  // file lies elsewhere. Checking the two paths only against one another would let this one pass.
  MiravelProject systemPath = *original;
  systemPath.outputFilePath = QDir(victim).filePath(QStringLiteral("passwd"));
  systemPath.cacheDirectoryPath = renderCacheFolderPath(systemPath.outputFilePath);
  struct Case {
    const char *name;
    MiravelProject project;
    QString projectFile;
    QStringList arguments;
  };
  // The first case is an unchanged copy of a good project, refused merely for where it lies. The
  // last one also carries an edit, which must not be written before the refusal.
  const std::vector<Case> cases{
      {"a copy naming another film",
       *original,
       QDir(stranger).filePath(QStringLiteral("film.miravel-project.json")),
       {QStringLiteral("--update")}},
      {"another film's cache",
       anotherCache,
       projectFilePath(anotherCache.outputFilePath),
       {QStringLiteral("--update")}},
      {"a system-like path",
       systemPath,
       QDir(stranger).filePath(QStringLiteral("passwd.miravel-project.json")),
       {QStringLiteral("--segment"), QStringLiteral("1=0.5"), QStringLiteral("--update")}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before put there. The listings below are taken after the new project
    // file is written, so that file is part of what must not change.
    QDir(stranger).removeRecursively();
    ASSERT_NO_FATAL_FAILURE(writeProject(c.projectFile, c.project));
    const QStringList victimBefore = treeContents(victim);
    const QStringList strangerBefore = treeContents(stranger);

    const CommandRun updated = run(QStringList{QStringLiteral("--project"), c.projectFile} +
                                   c.arguments + quickSettings());
    EXPECT_EQ(updated.exitCode, 1) << updated.out.toStdString();
    // The refusal must come from the check of the paths. Another failure with code 1, such as a
    // missing source, would not begin with these words.
    EXPECT_TRUE(updated.err.startsWith(QStringLiteral("Das Projekt nennt ")))
        << updated.err.toStdString();
    EXPECT_FALSE(updated.out.contains(QStringLiteral("Neue Videos suchen")));
    EXPECT_EQ(treeContents(victim), victimBefore);
    EXPECT_EQ(treeContents(stranger), strangerBefore);
  }
}

// The segment move alone would be accepted, but the variant in the same call does not exist. A
// call takes effect as a whole or not at all, so the valid half must not reach the file either.
TEST_F(RenderCommandTest, ARejectedCallLeavesTheProjectFileAsItWas) {
  ASSERT_NO_FATAL_FAILURE(renderReviewedFilm());
  const QString project = projectFilePath(output);
  const QByteArray before = fileBytes(project);
  const CommandRun rejected =
      run(QStringList{QStringLiteral("--project"), project, QStringLiteral("--segment"),
                      QStringLiteral("2=0.8"), QStringLiteral("--variant"),
                      QStringLiteral("1=gibt es nicht.MOV")} +
          quickSettings());
  EXPECT_EQ(rejected.exitCode, 2);
  EXPECT_TRUE(rejected.err.contains(QStringLiteral("gibt es nicht.MOV")))
      << rejected.err.toStdString();
  EXPECT_TRUE(fileBytes(project) == before) << "the rejected segment move was written";
}

// Films of one name in other formats are other films: each keeps its own cache, project and
// report, and each re-renders from its own clips.
TEST_F(RenderCommandTest, FilmsOfOneNameInTwoFormatsKeepTheirOwnReviews) {
  // Differs from the first film only in its ending and lies in the same folder, so names built
  // without the ending would collide.
  const QString mov = pathWithReplacedExtension(output, QStringLiteral("mov"));
  for (const QString &film : {output, mov}) {
    const CommandRun rendered =
        run(QStringList{QStringLiteral("--input"), input, QStringLiteral("--output"), film,
                        QStringLiteral("--set"), QStringLiteral("keepRenderCacheForReview=true")} +
            quickSettings());
    ASSERT_EQ(rendered.exitCode, 0) << rendered.err.toStdString();
  }
  EXPECT_NE(projectFilePath(output), projectFilePath(mov));
  EXPECT_NE(renderCacheFolderPath(output), renderCacheFolderPath(mov));
  EXPECT_EQ(renderCacheFolderPath(output),
            pathWithReplacedExtension(output, QStringLiteral("miravel-cache")))
      << "the names of .mp4 films stay as every earlier version made them";
  // Both films are finished before either is rendered again. If the second had overwritten the
  // project or cache of the first, the first round of this loop would show it.
  for (const QString &film : {output, mov}) {
    SCOPED_TRACE(film.toStdString());
    QString error;
    const std::optional<MiravelProject> project =
        decodeProject(fileBytes(projectFilePath(film)), &error);
    ASSERT_TRUE(project.has_value()) << error.toStdString();
    EXPECT_EQ(project->outputFilePath, film);
    const CommandRun again =
        run(QStringList{QStringLiteral("--project"), projectFilePath(film)} + quickSettings());
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    // Both clips have to come from the film's own cache, and the count of zero below makes sure
    // that none was encoded again.
    EXPECT_EQ(again.out.count(QStringLiteral("] Cache verwendet: ")), 2) << again.out.toStdString();
    EXPECT_EQ(again.out.count(QStringLiteral("] Normalisiere ")), 0);
    EXPECT_TRUE(again.out.contains(QStringLiteral("] Fertig: ") + film));
  }
}

TEST_F(RenderCommandTest, AMovedFilmFolderReRendersInItsNewPlaceFromItsClips) {
  ASSERT_NO_FATAL_FAILURE(renderReviewedFilm());
  const QString oldFolder = QFileInfo(output).absolutePath();
  const QString newFolder = root.filePath(QStringLiteral("Archiv/Film"));
  // Makes only the folder above the new place, since the rename needs a target that does not exist
  // yet.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(newFolder).absolutePath()));
  ASSERT_TRUE(QDir().rename(oldFolder, newFolder));
  const QString movedFilm = QDir(newFolder).filePath(QStringLiteral("film.mp4"));

  // The project file still names the old place when this call begins. That clip 1 is taken from
  // the cache shows that the cache is looked for beside the project file as it lies now. Clip 2 is
  // moved and so is the only one to be encoded.
  const CommandRun moved = run(QStringList{QStringLiteral("--project"), projectFilePath(movedFilm),
                                           QStringLiteral("--segment"), QStringLiteral("2=0.8")} +
                               quickSettings());
  EXPECT_EQ(moved.exitCode, 0) << moved.err.toStdString();
  EXPECT_TRUE(
      moved.out.contains(QStringLiteral("] Cache verwendet: a 1 Wochen alt.mp4 -> clip_0001.mp4")))
      << moved.out.toStdString();
  EXPECT_EQ(moved.out.count(QStringLiteral("] Normalisiere ")), 1);
  EXPECT_TRUE(moved.out.contains(QStringLiteral("] Fertig: ") + movedFilm));
  EXPECT_FALSE(QFileInfo::exists(oldFolder)) << "the old place was written to";
  QString error;
  const std::optional<MiravelProject> project =
      decodeProject(fileBytes(projectFilePath(movedFilm)), &error);
  ASSERT_TRUE(project.has_value()) << error.toStdString();
  // After the render the stored paths must name the new place, so that the next call finds a
  // project that agrees with where it lies.
  EXPECT_EQ(project->outputFilePath, movedFilm);
  EXPECT_EQ(project->cacheDirectoryPath, renderCacheFolderPath(movedFilm));
}
