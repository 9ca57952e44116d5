/*
 * Checks how a folder becomes an ordered list of clips: which entries are taken, what is probed,
 * how takes of one clip are reduced, and what is logged, skipped or thrown. Most tests use a fake
 * ffprobe that reports a file's content as its duration and notes each file it is asked about; a
 * few run the real tools on generated media. Files must be in place before `discover` runs, and
 * the messages collected in the job context are checked afterwards. The last tests call the age,
 * date and project clip sorting functions directly.
 */
#include "sources/VideoDiscovery.h"
#include "tools/VideoProcessingError.h"

#include "support/RecordingJobContext.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Readable failure messages for texts and lists of texts.
void PrintTo(const QString &text, std::ostream *stream) {
  *stream << '"' << text.toStdString() << '"';
}

namespace {

QStringList namesOf(const std::vector<VideoFile> &videos) {
  QStringList names;
  for (const VideoFile &video : videos) {
    names.append(QFileInfo(video.path).fileName());
  }
  return names;
}

// Picks out the lines written for successfully probed files, in the order they were logged.
QStringList durationLines(const RecordingJobContext &context) {
  return context.messages().filter(QStringLiteral("Dauer "));
}

class DiscoveryTest : public ::testing::Test {
protected:
  // A fake ffprobe that reports each file's content as its duration and 640x480 as its size, and
  // notes every file it is asked about: fast enough to test the listing and its orders.
  void SetUp() override {
    // The path is expected as the last argument, which the empty loop leaves in `last`. It is
    // appended to the list that `probedFiles` reads, then the file's content is put in as the
    // duration: a file holding 2.5 is a clip of 2.5 seconds. `%1` is filled in by Qt, `%s` by the
    // shell's `printf`.
    fakeProbe_ = TestMedia::writeScript(
        tools_.filePath(QStringLiteral("ffprobe")),
        QStringLiteral("for last; do :; done\n"
                       "echo \"$last\" >> '%1'\n"
                       "printf '{\"streams\": [{\"codec_type\": \"video\", \"width\": 640, "
                       "\"height\": 480}], \"format\": {\"duration\": \"%s\"}}\\n' "
                       "\"$(cat \"$last\")\"")
            .arg(probedListPath()));
  }

  QString path(const QString &name) const { return folder_.filePath(name); }

  // The content doubles as the duration the fake ffprobe reports. A subfolder in the name has to
  // exist already, since opening a file does not create folders.
  QString file(const QString &name, const QByteArray &content = "2.5") const {
    QFile output(path(name));
    output.open(QIODevice::WriteOnly);
    output.write(content);
    return path(name);
  }

  std::vector<VideoFile>
  discover(SortMode sortMode = SortMode::filenameAscending,
           const std::optional<QString> &excluding = std::nullopt,
           DuplicateClipSelection selection = DuplicateClipSelection::first) {
    return discoverVideos(context_, folder_.path(), sortMode, selection, fakeProbe_, excluding)
        .videos;
  }

  // Returns the error so that the tests can compare it. Only `VideoProcessingError` is caught;
  // another exception leaves the helper and fails the test.
  VideoProcessingError discoveryError(const QString &ffprobe) {
    try {
      discoverVideos(context_, folder_.path(), SortMode::filenameAscending,
                     DuplicateClipSelection::first, ffprobe, std::nullopt);
    } catch (const VideoProcessingError &error) {
      return error;
    }
    // `ASSERT` cannot be used in a function that returns a value. The failure is recorded here, so
    // the `cancelled` error returned next cannot let a test pass that expects just that.
    ADD_FAILURE() << "discovery did not fail";
    return VideoProcessingError::cancelled();
  }

  QStringList probedFiles() const {
    QFile list(probedListPath());
    // The list comes into being with the first probe, so a missing file means that nothing was
    // probed.
    if (!list.open(QIODevice::ReadOnly)) {
      return {};
    }
    return QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  QTemporaryDir folder_;
  // Holds the script and its list outside the listed folder, where they would be reported as
  // skipped entries.
  QTemporaryDir tools_;
  QString fakeProbe_;
  RecordingJobContext context_;

private:
  QString probedListPath() const { return tools_.filePath(QStringLiteral("probed")); }
};

} // namespace

TEST_F(DiscoveryTest, TakesOnlyTheVisibleVideoFilesDirectlyInTheFolder) {
  file(QStringLiteral("a.MOV"), "1.25");
  file(QStringLiteral("b.mp4"));
  file(QStringLiteral("c.txt"));
  file(QStringLiteral("d.jpg"));
  file(QStringLiteral(".hidden.mp4"));
  // The folder has to exist before sub/e.mp4 can be written. That file has a video's name, so its
  // absence from the result shows that subfolders are not searched.
  QDir(folder_.path()).mkdir(QStringLiteral("sub"));
  file(QStringLiteral("sub/e.mp4"));

  const std::vector<VideoFile> videos = discover();

  EXPECT_EQ(namesOf(videos), (QStringList{QStringLiteral("a.MOV"), QStringLiteral("b.mp4")}));
  EXPECT_EQ(videos[0].path, path(QStringLiteral("a.MOV")));
  // 1.25 has an exact binary form, so comparing for equality is sound here.
  EXPECT_EQ(videos[0].duration, 1.25);
  EXPECT_EQ(videos[0].width, 640);
  EXPECT_EQ(videos[0].height, 480);
  EXPECT_TRUE(videos[0].variants.empty());
  EXPECT_NE(videos[0].id, videos[1].id);
  // The log writes durations with a decimal comma and two places: 1.25 becomes "1,25 s".
  EXPECT_EQ(durationLines(context_), (QStringList{QStringLiteral("Dauer a.MOV: 1,25 s, 640x480"),
                                                  QStringLiteral("Dauer b.mp4: 2,50 s, 640x480")}));
}

// The extension decides, in upper or lower case. Whatever else the user put there is named with
// its reason, files first and then the subfolder.
TEST_F(DiscoveryTest, TakesPhoneAndCamcorderFilesAndNamesWhatItLeavesOut) {
  file(QStringLiteral("a.3gp"));
  file(QStringLiteral("b.MTS"));
  file(QStringLiteral("c.m2ts"));
  file(QStringLiteral("d.mp4"));
  file(QStringLiteral("notizen.txt"));
  file(QStringLiteral("Foto.jpg"));
  file(QStringLiteral(".versteckt.txt"));
  file(QStringLiteral("Film.miravel-project.json"));
  file(QStringLiteral("Film.miravel-report.txt"));
  const QDir folder(folder_.path());
  folder.mkdir(QStringLiteral("Urlaub"));
  folder.mkdir(QStringLiteral("Film.miravel-cache"));
  folder.mkdir(QStringLiteral("Miravel-0F8FAD5B-D9CB-469F-A165-70867728950E"));

  EXPECT_EQ(namesOf(discover()), (QStringList{"a.3gp", "b.MTS", "c.m2ts", "d.mp4"}));
  // Hidden entries and the program's own files are nothing the user misses in the film.
  EXPECT_EQ(
      context_.messages().filter(QStringLiteral("Übersprungen")),
      (QStringList{"Übersprungen: Foto.jpg (kein Video)", "Übersprungen: notizen.txt (kein Video)",
                   "Übersprungen: Urlaub (Unterordner)"}));
  // Entries that were never candidates are mentioned without a warning; a video that turns out
  // unusable is logged with one, as a later test shows.
  EXPECT_TRUE(context_.messages().filter(QStringLiteral("Warnung")).isEmpty());
}

TEST_F(DiscoveryTest, LeavesOutTheRendersOwnOutputFile) {
  file(QStringLiteral("a.mp4"));
  file(QStringLiteral("Nelvo_Miravel.mp4"));
  QDir(folder_.path()).mkdir(QStringLiteral("sub"));
  // Leads to the same file by a detour through a folder that exists. Comparing the texts as they
  // are would miss the match, and the film would be taken in as one of its own clips.
  const QString unnormalised = folder_.path() + QStringLiteral("/sub/../Nelvo_Miravel.mp4");

  EXPECT_EQ(namesOf(discover(SortMode::filenameAscending, unnormalised)),
            QStringList{QStringLiteral("a.mp4")});
  EXPECT_EQ(context_.messages().filter(QStringLiteral("ausgeschlossen")),
            QStringList{
                QStringLiteral("Output-Datei aus Input-Liste ausgeschlossen: Nelvo_Miravel.mp4")});

  // The same file name in another folder must not exclude anything. A context of its own is
  // needed, because `context_` already holds the message of the first run.
  RecordingJobContext elsewhere;
  discoverVideos(elsewhere, folder_.path(), SortMode::filenameAscending,
                 DuplicateClipSelection::first, fakeProbe_,
                 tools_.filePath(QStringLiteral("Nelvo_Miravel.mp4")));
  EXPECT_TRUE(elsewhere.messages().filter(QStringLiteral("ausgeschlossen")).isEmpty());
}

TEST_F(DiscoveryTest, OrdersByNameOrByAgeInWeeks) {
  // "clip 10" would be take 10 of "clip"; without the blank the names stay single clips.
  for (const char *name : {"clip10.mov", "x 10 Wochen alt.mov", "clip9.mov", "x.mov", "Clip1.mov",
                           "x 2 Wochen alt.mov", "b 2 wochen alt.mov"}) {
    file(QString::fromUtf8(name));
  }
  // Case is ignored and numbers count by value: "clip9" comes before "clip10", and "x 2" before "x
  // 10", where a plain text comparison would reverse both.
  EXPECT_EQ(namesOf(discover(SortMode::filenameAscending)),
            (QStringList{QStringLiteral("b 2 wochen alt.mov"), QStringLiteral("Clip1.mov"),
                         QStringLiteral("clip9.mov"), QStringLiteral("clip10.mov"),
                         QStringLiteral("x 2 Wochen alt.mov"),
                         QStringLiteral("x 10 Wochen alt.mov"), QStringLiteral("x.mov")}));
  // Clips with an age come first, by weeks; the two at 2 weeks are ordered by name. Those without
  // an age follow in name order.
  EXPECT_EQ(namesOf(discover(SortMode::ageWeeksAscending)),
            (QStringList{QStringLiteral("b 2 wochen alt.mov"), QStringLiteral("x 2 Wochen alt.mov"),
                         QStringLiteral("x 10 Wochen alt.mov"), QStringLiteral("Clip1.mov"),
                         QStringLiteral("clip9.mov"), QStringLiteral("clip10.mov"),
                         QStringLiteral("x.mov")}));
}

TEST_F(DiscoveryTest, OrdersByModificationDateKeepingTheListingOrderOfEqualDates) {
  const QDateTime base = QDateTime::currentDateTime().addDays(-10);
  // The first name gets the latest day, so the result cannot pass for name order. Four files share
  // day 2.
  const std::vector<std::pair<QString, int>> files{
      {QStringLiteral("a.mp4"), 3}, {QStringLiteral("b.mp4"), 1}, {QStringLiteral("c.mp4"), 2},
      {QStringLiteral("d.mp4"), 2}, {QStringLiteral("e.mp4"), 2}, {QStringLiteral("f.mp4"), 2}};
  for (const auto &[name, day] : files) {
    // `file` has already closed its handle when this one opens. A write after `setFileTime` would
    // renew the date.
    QFile created(file(name));
    ASSERT_TRUE(created.open(QIODevice::ReadWrite));
    ASSERT_TRUE(created.setFileTime(base.addDays(day), QFileDevice::FileModificationTime));
  }
  // The order of an unsorted listing depends on the file system, so the expected order of the four
  // equal dates is read back from the folder instead of being fixed.
  QStringList listedOnDayTwo;
  for (const QString &name : QDir(folder_.path()).entryList(QDir::Files, QDir::Unsorted)) {
    if (name != QLatin1String("a.mp4") && name != QLatin1String("b.mp4")) {
      listedOnDayTwo.append(name);
    }
  }

  EXPECT_EQ(namesOf(discover(SortMode::modificationDateAscending)),
            QStringList{QStringLiteral("b.mp4")} + listedOnDayTwo +
                QStringList{QStringLiteral("a.mp4")});
}

TEST_F(DiscoveryTest, ReducesDuplicateTakesAfterProbingEveryTake) {
  // "A 02" and "A 01" are takes of one clip. The longer one has the higher number, so choosing the
  // first take would give a different result.
  file(QStringLiteral("A 02.mov"), "9.0");
  file(QStringLiteral("A 01.mov"), "4.0");
  file(QStringLiteral("B.mov"));

  const std::vector<VideoFile> videos =
      discover(SortMode::filenameAscending, std::nullopt, DuplicateClipSelection::longest);

  EXPECT_EQ(namesOf(videos), (QStringList{QStringLiteral("A 02.mov"), QStringLiteral("B.mov")}));
  EXPECT_EQ(videos[0].variants.size(), 2u);
  // The longest take can only be found once all durations are known, so the take that is dropped
  // has been probed as well.
  EXPECT_EQ(probedFiles().size(), 3);
  EXPECT_EQ(context_.messages().last(),
            QStringLiteral("Mehrfach-Version: a -> A 02.mov (Längste Variante); übersprungen: "
                           "A 01.mov"));
}

// An empty folder and one holding only photos end alike. In the second case the files are ruled
// out by their names, so the probe is never started.
TEST_F(DiscoveryTest, FolderWithoutVideosHasNoVideosFound) {
  EXPECT_EQ(discoveryError(fakeProbe_), VideoProcessingError::noVideosFound());
  file(QStringLiteral("photo.jpg"));
  file(QStringLiteral("photo.heic"));
  EXPECT_EQ(discoveryError(fakeProbe_), VideoProcessingError::noVideosFound());
  EXPECT_TRUE(probedFiles().isEmpty());
}

TEST_F(DiscoveryTest, ACancelledJobProbesNothing) {
  file(QStringLiteral("a.mp4"));
  // Cancelled before discovery starts, so even a single probe would show up in the list.
  context_.cancel();
  EXPECT_EQ(discoveryError(fakeProbe_), VideoProcessingError::cancelled());
  EXPECT_TRUE(probedFiles().isEmpty());
}

TEST_F(DiscoveryTest, AFolderThatCannotBeListedNamesTheFolderAndTheReason) {
  const QString notAFolder = file(QStringLiteral("plain.mp4"));
  const QString missing = path(QStringLiteral("fehlt"));
  const QString locked = path(QStringLiteral("gesperrt"));
  // The file inside has to be written before the permissions are taken away. They are given back
  // before the end, so that the temporary folder can be removed with its contents.
  QDir(folder_.path()).mkdir(QStringLiteral("gesperrt"));
  file(QStringLiteral("gesperrt/a.mp4"));
  ::chmod(QFile::encodeName(locked).constData(), 0);
  struct Case {
    QString folder;
    QString reason;
  };
  std::vector<Case> cases{{missing, QStringLiteral("Der Ordner existiert nicht.")},
                          {notAFolder, QStringLiteral("Der Pfad ist kein Ordner.")}};
  // The superuser reads every folder, whatever its permissions say.
  if (::geteuid() != 0) {
    cases.push_back({locked, QStringLiteral("Keine Berechtigung, den Ordner zu lesen.")});
  }
  // Only a `FileSystemError` is expected; another exception leaves the loop and fails the test.
  // Path and reason are compared with their line breaks, as the user gets to see them.
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.folder.toStdString());
    try {
      discoverVideos(context_, testCase.folder, SortMode::filenameAscending,
                     DuplicateClipSelection::first, fakeProbe_, std::nullopt);
      ADD_FAILURE() << "no error";
    } catch (const FileSystemError &error) {
      EXPECT_EQ(error.description(),
                QStringLiteral("Der Input-Ordner konnte nicht gelesen werden:\n") +
                    testCase.folder + QStringLiteral("\n\n") + testCase.reason);
    }
  }
  ::chmod(QFile::encodeName(locked).constData(), 0700);
  EXPECT_TRUE(probedFiles().isEmpty());
  // The error is raised before anything is logged, in all the cases run above.
  EXPECT_TRUE(context_.messages().isEmpty());
}

TEST_F(DiscoveryTest, BrokenAndSoundOnlyFilesAreSkippedWithTheirReason) {
  const QString ffprobe = TestMedia::toolPath(QStringLiteral("ffprobe"));
  TestMedia::makeVideo(path(QStringLiteral("a.mp4")), 1.0, 160, 120);
  file(QStringLiteral("b.mp4"), "Das ist kein Video.\n");
  // A sound track alone in an mp4 container: ffprobe can read it, but there is no picture. That
  // has to be told apart from b.mp4, which is plain text.
  TestMedia::runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:duration=1"),
                        path(QStringLiteral("c nur Ton.mp4"))});
  // A sound video after the two unusable ones, to show that discovery goes on past a file it
  // skips.
  QFile::copy(path(QStringLiteral("a.mp4")), path(QStringLiteral("d.mp4")));

  const DiscoveredVideos discovered =
      discoverVideos(context_, folder_.path(), SortMode::filenameAscending,
                     DuplicateClipSelection::first, ffprobe, std::nullopt);

  EXPECT_EQ(namesOf(discovered.videos),
            (QStringList{QStringLiteral("a.mp4"), QStringLiteral("d.mp4")}));
  // Both skipped files keep their full path and their own reason, in listing order.
  EXPECT_EQ(discovered.skipped,
            (std::vector<SkippedSource>{
                {path(QStringLiteral("b.mp4")), QStringLiteral("nicht lesbar")},
                {path(QStringLiteral("c nur Ton.mp4")), QStringLiteral("keine Videospur")}}));
  // The filter looks for text anywhere in a line, so it also finds the lines that start with
  // "Warnung: ".
  EXPECT_EQ(
      context_.messages().filter(QStringLiteral("Übersprungen")),
      (QStringList{QStringLiteral("Warnung: Übersprungen: b.mp4 (nicht lesbar)"),
                   QStringLiteral("Warnung: Übersprungen: c nur Ton.mp4 (keine Videospur)")}));
  EXPECT_EQ(durationLines(context_), (QStringList{QStringLiteral("Dauer a.mp4: 1,00 s, 160x120"),
                                                  QStringLiteral("Dauer d.mp4: 1,00 s, 160x120")}));
}

// The files are probed side by side, and their lines still come in the listing's order: the
// stand-in ffprobe answers for the first file only once every other file has been answered (each
// answer is a line in a pipe that the first probe reads, blocking), which one probe after another
// would never reach (it gives up after 30 s and the file is skipped).
TEST_F(DiscoveryTest, ProbesSideBySideAndLogsInTheListingsOrder) {
  const QByteArray answered = tools_.filePath(QStringLiteral("answered")).toLocal8Bit();
  ASSERT_EQ(::mkfifo(answered.constData(), 0600), 0);
  // Held open for reading and writing, so that no probe blocks on opening the pipe and no answer
  // is lost before the first probe reads it.
  const int pipe = ::open(answered.constData(), O_RDWR);
  ASSERT_GE(pipe, 0);
  // For a.mp4 the script waits for three lines from the pipe, one each from b, c and d, and fails
  // if `timeout` ends the wait first. Each probe writes its line after its answer, a.mp4 included;
  // that last line finds no reader, but the pipe is held open, so writing it does not block.
  const QString ffprobe = TestMedia::writeScript(
      tools_.filePath(QStringLiteral("ffprobe-side-by-side")),
      QStringLiteral("for last; do :; done\n"
                     "if [ \"$(basename \"$last\")\" = a.mp4 ]; then\n"
                     "  [ \"$(timeout 30 head -n 3 '%1' | wc -l)\" -eq 3 ] || exit 1\n"
                     "fi\n"
                     "printf '{\"streams\": [{\"codec_type\": \"video\", \"width\": 640, "
                     "\"height\": 480}], \"format\": {\"duration\": \"%s\"}}\\n' "
                     "\"$(cat \"$last\")\"\n"
                     "echo answered >'%1'\n")
          .arg(QString::fromLocal8Bit(answered)));
  for (const QString &name : {QStringLiteral("a.mp4"), QStringLiteral("b.mp4"),
                              QStringLiteral("c.mp4"), QStringLiteral("d.mp4")}) {
    file(name);
  }
  // One probe is tied up with a.mp4 until the others have answered, so discovery must be able to
  // run more than one at a time.
  RecordingJobContext fourSlots(4);

  const DiscoveredVideos discovered =
      discoverVideos(fourSlots, folder_.path(), SortMode::filenameAscending,
                     DuplicateClipSelection::first, ffprobe, std::nullopt);

  EXPECT_EQ(namesOf(discovered.videos),
            (QStringList{QStringLiteral("a.mp4"), QStringLiteral("b.mp4"), QStringLiteral("c.mp4"),
                         QStringLiteral("d.mp4")}));
  // A probe that gave up waiting exits with an error, and a.mp4 would be listed here.
  EXPECT_TRUE(discovered.skipped.empty());
  // a.mp4 is answered last and still logged first, so the lines cannot have been written as the
  // answers came in.
  EXPECT_EQ(durationLines(fourSlots),
            (QStringList{QStringLiteral("Dauer a.mp4: 2,50 s, 640x480"),
                         QStringLiteral("Dauer b.mp4: 2,50 s, 640x480"),
                         QStringLiteral("Dauer c.mp4: 2,50 s, 640x480"),
                         QStringLiteral("Dauer d.mp4: 2,50 s, 640x480")}));
  ::close(pipe);
}

// If every candidate is skipped, the result is an error and not an empty list. It carries the
// fault of the file itself, which tells the user more than "no videos found".
TEST_F(DiscoveryTest, WithoutAnyUsableFileTheFirstSkippedFileNamesTheFault) {
  const QString ffprobe = TestMedia::toolPath(QStringLiteral("ffprobe"));
  TestMedia::runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:duration=1"),
                        path(QStringLiteral("a nur Ton.mp4"))});
  const VideoProcessingError soundOnly = discoveryError(ffprobe);
  EXPECT_EQ(soundOnly, VideoProcessingError::noVideoStream(path(QStringLiteral("a nur Ton.mp4"))));
  EXPECT_EQ(soundOnly.description(),
            QStringLiteral("a nur Ton.mp4 hat keine Videospur und kann nicht als Clip verwendet "
                           "werden."));

  // With the first file gone, b.mp4 becomes the one whose fault is reported.
  QFile::remove(path(QStringLiteral("a nur Ton.mp4")));
  file(QStringLiteral("b.mp4"), "Das ist kein Video.\n");
  const VideoProcessingError broken = discoveryError(ffprobe);
  EXPECT_EQ(broken.kind(), VideoProcessingError::Kind::ffprobeFailed);
  EXPECT_EQ(broken.first(), path(QStringLiteral("b.mp4")));
  // Only the first line is fixed; the text after it is left open, because it can depend on the
  // installed tool.
  EXPECT_TRUE(broken.description().startsWith(
      QStringLiteral("Die Dauer von b.mp4 konnte nicht gelesen werden.\n")));
}

TEST_F(DiscoveryTest, OddFileNamesAreListedProbedAndLogged) {
  const QString ffprobe = TestMedia::toolPath(QStringLiteral("ffprobe"));
  // Kept in `tools_`, so that only the oddly named copies are in the listed folder.
  const QString source = TestMedia::makeVideo(tools_.filePath(QStringLiteral("s.mp4")), 1.0);
  // Leading dashes could be taken for options, quotes could break a command line put together as
  // text, and the umlauts and the emoji need their encoding kept.
  const QStringList names{QStringLiteral("-i.mp4"), QStringLiteral("--help 3 Wochen alt.mov"),
                          QStringLiteral("\"Tag\" 'eins'.mp4"), QStringLiteral("Größe ä.mkv"),
                          QStringLiteral("Baby 👶.mp4")};
  for (const QString &name : names) {
    ASSERT_TRUE(QFile::copy(source, path(name)));
  }

  const std::vector<VideoFile> videos =
      discoverVideos(context_, folder_.path(), SortMode::ageWeeksAscending,
                     DuplicateClipSelection::first, ffprobe, std::nullopt)
          .videos;

  EXPECT_EQ(videos.size(), names.size());
  // The only name with an age in weeks, so it leads the age order whatever the others are called.
  EXPECT_EQ(namesOf(videos).first(), QStringLiteral("--help 3 Wochen alt.mov"));
  for (const QString &name : names) {
    // The name has to appear in the log exactly as it is on disk, without escaping or replacement
    // characters.
    EXPECT_TRUE(context_.messages().contains(QStringLiteral("Dauer ") + name +
                                             QStringLiteral(": 1,00 s, 160x120")))
        << name.toStdString();
  }
}

// `std::nullopt` stands for a name without an age, which is different from an age of 0.
TEST(AgeInWeeks, ReadsTheAgeWrittenInTheName) {
  struct Case {
    const char *path;
    std::optional<std::int64_t> weeks;
  };
  // The blank before "Wochen" may be left out, the one before "alt" may not. Of two ages the first
  // counts, and an age in the folder's name is ignored, as in "/v/5 Wochen alt/clip.mov".
  const std::vector<Case> cases{
      {"/v/Baby 118 Wochen alt 01.MOV", 118},
      {"/v/3Wochen alt.mov", 3},
      {"/v/x 10 WOCHEN ALT.mp4", 10},
      {"/v/x 7 wochen   alt.mp4", 7},
      {"/v/a 1 Wochen alt und 2 Wochen alt.mp4", 1},
      {"/v/118 Wochenalt.mov", std::nullopt},
      {"/v/Woche 12.mov", std::nullopt},
      {"/v/x.mov", std::nullopt},
      {"/v/5 Wochen alt/clip.mov", std::nullopt},
      {"/v/12 Wochen alt.mov", 12},
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.path);
    EXPECT_EQ(ageInWeeks(QString::fromUtf8(testCase.path)), testCase.weeks);
  }
}

TEST(ModificationDate, UnreadableDateIsTheMostDistantPast) {
  // A date that cannot be read becomes a fixed early moment instead of an invalid one, so sorting
  // still has something to compare and puts such files first.
  EXPECT_EQ(modificationDate(QStringLiteral("/no/such/file.mp4")), distantPast());
  QTemporaryDir folder;
  // Used here only as a quick way to get a file that exists.
  const QString file = TestMedia::writeScript(folder.filePath(QStringLiteral("f")), {});
  EXPECT_GT(modificationDate(file), distantPast());
  EXPECT_EQ(modificationDate(file), QFileInfo(file).lastModified());
}

TEST(SortedProjectClips, OrdersClipsByTheChosenRule) {
  QTemporaryDir folder;
  const QDateTime day = QDateTime::currentDateTime().addDays(-3);
  // Makes a clip and, if `dayOffset` is not negative, the file it points to, dated that many days
  // after `day`. The age is set directly and not read from the name, so the two can differ.
  const auto clip = [&](const char *name, std::optional<std::int64_t> ageWeeks, int dayOffset) {
    MiravelProjectClip made;
    made.id = QUuid::createUuid();
    made.displayName = QString::fromUtf8(name);
    made.ageWeeks = ageWeeks;
    made.sourcePath = folder.filePath(made.displayName);
    if (dayOffset >= 0) {
      QFile file(made.sourcePath);
      file.open(QIODevice::WriteOnly);
      file.setFileTime(day.addDays(dayOffset), QFileDevice::FileModificationTime);
    }
    return made;
  };
  // "gone.mov" has no file: its date counts as the most distant past.
  const std::vector<MiravelProjectClip> clips{
      clip("clip 10.mov", 5, 1), clip("Clip 9.mov", std::nullopt, 1), clip("b.mov", 5, 2),
      clip("gone.mov", 2, -1), clip("a.mov", std::nullopt, 0)};
  // Sorts the same unsorted clips for each rule, so no result depends on the one before.
  const auto order = [&](SortMode sortMode) {
    QStringList names;
    for (const MiravelProjectClip &sorted : sortedProjectClips(clips, sortMode)) {
      names.append(sorted.displayName);
    }
    return names;
  };

  // Case is ignored and numbers count by value, so "Clip 9" stands before "clip 10".
  EXPECT_EQ(
      order(SortMode::filenameAscending),
      (QStringList{QStringLiteral("a.mov"), QStringLiteral("b.mov"), QStringLiteral("Clip 9.mov"),
                   QStringLiteral("clip 10.mov"), QStringLiteral("gone.mov")}));
  // The 2 weeks of "gone.mov" come first, then the two clips at 5 weeks by name, then those
  // without an age, also by name.
  EXPECT_EQ(order(SortMode::ageWeeksAscending),
            (QStringList{QStringLiteral("gone.mov"), QStringLiteral("b.mov"),
                         QStringLiteral("clip 10.mov"), QStringLiteral("a.mov"),
                         QStringLiteral("Clip 9.mov")}));
  // "Clip 9" and "clip 10" share a date and come out in name order although they were given the
  // other way round. `discoverVideos` differs here: it keeps the listing order for equal dates.
  EXPECT_EQ(order(SortMode::modificationDateAscending),
            (QStringList{QStringLiteral("gone.mov"), QStringLiteral("a.mov"),
                         QStringLiteral("Clip 9.mov"), QStringLiteral("clip 10.mov"),
                         QStringLiteral("b.mov")}));
}
