#include "pipeline/ProjectFile.h"
#include "pipeline/ProjectOperations.h"
#include "render/VideoProcessor.h"

#include "model/ReviewEdits.h"
#include "support/ProjectLoading.h"
#include "support/TestApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace {

// Builds only the record of a clip; no video or cache file is created. The segment length is taken
// as given, even when it exceeds the duration, so a test can describe a take that is shorter than
// its segment.
MiravelProjectClip clip(std::int64_t index, const QString &name, double duration,
                        double segmentLength, std::optional<std::int64_t> ageWeeks = {}) {
  MiravelProjectClip result;
  result.id = QUuid::createUuid();
  result.index = index;
  result.sourcePath = QStringLiteral("/videos/") + name;
  result.displayName = name;
  result.duration = duration;
  result.width = 160;
  result.height = 120;
  result.ageWeeks = ageWeeks;
  result.segmentStart = 0;
  result.segmentLength = segmentLength;
  // The index is padded to four digits, so index 3 gives /cache/clip_0003.mp4. Tests rely on this
  // name to tell which cache file belongs to which clip after a reorder.
  result.normalizedClipPath =
      QStringLiteral("/cache/clip_%1.mp4").arg(index, 4, 10, QLatin1Char('0'));
  result.needsRender = false;
  return result;
}

class ProjectOperationsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The application object comes first because the controller's signals and waiting need Qt's
    // event handling.
    ensureCoreApplication();
    output = folder.filePath(QStringLiteral("film.mp4"));
    project.outputFilePath = output;
    project.cacheDirectoryPath = folder.filePath(QStringLiteral("film.miravel-cache"));
    project.targetWidth = 1920;
    project.targetHeight = 1080;
    // With 20 s segments the first clip can start anywhere from 0 to 10 s. The second lasts only
    // 12 s, so 0 is its one valid start.
    project.clips = {clip(1, QStringLiteral("a.mp4"), 30, 20),
                     clip(2, QStringLiteral("b.mp4"), 12, 20)};
  }

  // Loads `project` into a controller through its file, as the window does.
  void load(VideoProcessor &controller) {
    // A line reported by the save fails the test. FAIL returns only from the lambda, and it needs
    // a function without a return value, as does the ASSERT_TRUE below, which is why load returns
    // nothing.
    saveProject(project, [](const QString &line) { FAIL() << line.toStdString(); });
    ASSERT_TRUE(loadProjectAndWait(controller, projectFilePath(output)));
  }

  // Reads the state a later program start would see. A file that can't be read is recorded as a
  // failure and yields an empty project. Call waitForJob first after an edit, or the file may
  // still hold the previous state.
  MiravelProject onDisk() {
    QString error;
    std::optional<MiravelProject> read = readProjectFile(projectFilePath(output), &error);
    EXPECT_TRUE(read.has_value()) << error.toStdString();
    return read.value_or(MiravelProject{});
  }

  // The folder is deleted with the fixture, so each test starts without a project file of an
  // earlier one.
  QTemporaryDir folder;
  QString output;
  MiravelProject project;
};

} // namespace

TEST(SegmentStartClamping, StaysInsideTheVideo) {
  struct Case {
    double requested, duration, length, expected;
  };
  // The latest start is the duration less the length, but never below 0. For 30 s and 20 s that is
  // 10, so 12 becomes 10 and 4.5 stays. For 12 s and 20 s the difference is -8, so 7 becomes 0. A
  // start that is not a number comes out as the latest one, 10.
  for (const Case &c : std::vector<Case>{{-0.4, 30, 20, 0},
                                         {12, 30, 20, 10},
                                         {4.5, 30, 20, 4.5},
                                         {7, 12, 20, 0},
                                         {std::nan(""), 30, 20, 10}}) {
    EXPECT_DOUBLE_EQ(clampedSegmentStart(c.requested, c.duration, c.length), c.expected)
        << c.requested;
  }
}

TEST_F(ProjectOperationsTest, LoadingMarksMissingCacheFilesAndHintsOnce) {
  VideoProcessor controller([](JobContext &, const JobRequest &) { return RenderOutcome{}; });
  // Both clips name files under /cache that the fixture does not create, though their records say
  // needsRender is false. Loading has to correct that from what is on disk.
  load(controller);
  EXPECT_EQ(controller.state(), RenderState::finished(output));
  EXPECT_EQ(controller.progress(), 1.0);
  EXPECT_EQ(controller.progressText(), QStringLiteral("Projekt geladen"));
  for (const MiravelProjectClip &loaded : controller.project()->clips) {
    EXPECT_TRUE(loaded.needsRender);
  }
  // Two clips lack their file, yet the hint appears once per load and not once per clip.
  EXPECT_EQ(controller.logs().filter(QStringLiteral("Hinweis: Einige Cache-Clips fehlen")).size(),
            1);
}

TEST_F(ProjectOperationsTest, ClipsMarkedInTheFileGiveNoCacheHintWhenEveryFileIsThere) {
  QDir().mkpath(project.cacheDirectoryPath);
  for (MiravelProjectClip &stored : project.clips) {
    // Keeps the file name but moves it into the project's own cache folder, where the test can
    // create it.
    stored.normalizedClipPath =
        QDir(project.cacheDirectoryPath).filePath(QFileInfo(stored.normalizedClipPath).fileName());
    // Opening for writing creates an empty file. That is enough here, since loading is expected to
    // look at whether the file exists and not at its content.
    QFile file(stored.normalizedClipPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // This mark comes from the project file and not from a missing cache file. It must survive the
  // load without setting off the hint.
  project.clips[1].needsRender = true;
  VideoProcessor controller([](JobContext &, const JobRequest &) { return RenderOutcome{}; });
  load(controller);
  EXPECT_FALSE(controller.project()->clips[0].needsRender);
  EXPECT_TRUE(controller.project()->clips[1].needsRender);
  EXPECT_TRUE(controller.logs().filter(QStringLiteral("Cache-Clips fehlen")).isEmpty());

  // Now one file really is gone. The log of the same controller had no hint before, so a count of
  // 1 belongs to this second load.
  QFile::remove(project.clips[0].normalizedClipPath);
  load(controller);
  EXPECT_EQ(controller.logs().filter(QStringLiteral("Hinweis: Einige Cache-Clips fehlen")).size(),
            1);
}

TEST_F(ProjectOperationsTest, ANewOrderIsAChangeTheNextRenderJoins) {
  project.clips = {clip(1, QStringLiteral("b.mp4"), 30, 20, 40),
                   clip(2, QStringLiteral("a.mp4"), 30, 20, 7)};
  std::optional<MiravelProject> joined;
  VideoProcessor controller([&joined](JobContext &, const JobRequest &request) {
    joined = request.project;
    return RenderOutcome{QString(), *request.project};
  });
  load(controller);
  controller.reorderProject(SortMode::filenameAscending);
  EXPECT_EQ(controller.project()->clips[0].displayName, QStringLiteral("a.mp4"));
  EXPECT_EQ(controller.project()->orderChanged, true);
  // Nothing is rendered here; the wait brings the pending save to disk so that the mark can be
  // read back.
  controller.waitForJob();
  EXPECT_EQ(onDisk().orderChanged, true) << "the mark survives a reload";

  // Starts again from the order just reached, a.mp4 before b.mp4, with the mark taken off. Sorting
  // by name then moves nothing.
  MiravelProject sameOrder = *controller.project();
  sameOrder.orderChanged.reset();
  project = sameOrder;
  load(controller);
  controller.reorderProject(SortMode::filenameAscending);
  // This checks that the optional is empty. A stored false would fail here too.
  EXPECT_FALSE(controller.project()->orderChanged) << "the same order is no change";

  // By age the order is the same again: a.mp4 has 7 weeks and b.mp4 has 40. The join must
  // therefore get a.mp4 first.
  controller.reorderProject(SortMode::ageWeeksAscending);
  RenderSettings settings;
  settings.sortMode = SortMode::ageWeeksAscending;
  controller.rerenderProject(settings);
  controller.waitForJob();
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->clips[0].displayName, QStringLiteral("a.mp4"));
}

TEST_F(ProjectOperationsTest, LoadingABrokenFileKeepsTheCurrentProject) {
  VideoProcessor controller([](JobContext &, const JobRequest &) { return RenderOutcome{}; });
  load(controller);
  // A copy taken before the failing loads, so that the whole project can be compared afterwards
  // and not just single fields.
  const std::optional<MiravelProject> before = controller.project();
  const QString notJson = folder.filePath(QStringLiteral("broken.miravel-project.json"));
  QFile file(notJson);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{ not json");
  file.close();
  EXPECT_FALSE(loadProjectAndWait(controller, notJson));
  EXPECT_EQ(controller.state().kind, RenderState::Kind::failed);
  EXPECT_TRUE(controller.state().failureMessage.startsWith(
      QStringLiteral("Projekt konnte nicht geladen werden: ")));
  EXPECT_TRUE(controller.logs().last().contains(
      QStringLiteral("] Fehler: Projekt konnte nicht geladen werden: ")));
  EXPECT_EQ(controller.project(), before);
  EXPECT_EQ(controller.progressText(), QStringLiteral("Projekt geladen"));

  // The second broken file is valid JSON with a required key missing. The replacement renames the
  // key in every clip, so the load has to refuse the file instead of filling in a default.
  QByteArray withoutKey = encodeProject(project);
  withoutKey.replace("\"needsRender\"", "\"needsRenderX\"");
  // The same path is used again, so the old text must be cut off before the new one is written.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(withoutKey);
  file.close();
  EXPECT_FALSE(loadProjectAndWait(controller, notJson));
  EXPECT_EQ(controller.project(), before);
}

// The file is read and its cache files looked at on the file worker: the call returns before
// anything is known, and new jobs wait for the load instead of racing it.
TEST_F(ProjectOperationsTest, LoadingRunsOnTheFileWorkerAndHoldsNewJobsUntilItIsDone) {
  int runs = 0;
  VideoProcessor controller([&runs](JobContext &, const JobRequest &) {
    ++runs;
    return RenderOutcome{};
  });
  saveProject(project, [](const QString &line) { FAIL() << line.toStdString(); });
  // The spy has to exist before the load starts, otherwise a signal sent early would go uncounted.
  QSignalSpy loaded(&controller, &VideoProcessor::projectLoaded);

  controller.loadProject(projectFilePath(output));
  EXPECT_FALSE(controller.project());
  EXPECT_EQ(controller.state(), RenderState::idle());
  // Both a render and a second load are turned away with a warning while the first load is under
  // way. The state must not change to running for either.
  for (const auto &startJob : std::vector<std::function<void()>>{
           [&] { controller.start(RenderSettings{}); },
           [&] { controller.loadProject(projectFilePath(output)); }}) {
    startJob();
    ASSERT_TRUE(controller.warningText());
    EXPECT_TRUE(controller.warningText()->contains(QStringLiteral("noch geladen")));
    EXPECT_FALSE(controller.state().isRunning());
  }

  // QSignalSpy::wait only notices signals that arrive while it waits. The count is checked first
  // so that a load that has already finished does not cost a timeout of 60 s.
  ASSERT_TRUE(loaded.count() == 1 || loaded.wait(60000));
  ASSERT_TRUE(controller.project());
  EXPECT_EQ(clipOrder(*controller.project()), clipOrder(project));
  EXPECT_EQ(controller.state(), RenderState::finished(output));
  controller.start(RenderSettings{});
  controller.waitForJob();
  // Exactly one run also shows that the start refused above was dropped and not kept for later.
  // The signal count below shows the same for the refused load.
  EXPECT_EQ(runs, 1) << "a start after the load runs";
  EXPECT_EQ(loaded.count(), 1);
}

namespace {

// How often a file named `name` was put in place in the watched folder since the last call.
class FileReplacements {
public:
  // The descriptor is non-blocking so that count can read until nothing is left without hanging. A
  // file created under its name and one renamed onto it are both reported; writing into an
  // existing file is not.
  explicit FileReplacements(const QString &folder)
      : watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(watch_, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO);
  }
  // Closing the descriptor also ends its watch on the folder.
  ~FileReplacements() { close(watch_); }

  // Reading takes the events out of the queue, which is why each call counts only what happened
  // since the previous one. Events for other names are taken out as well and lost.
  int count(const QString &name) {
    int found = 0;
    // The buffer is read as inotify_event records, so it needs their alignment.
    alignas(inotify_event) char buffer[4096];
    ssize_t length = 0;
    // With an empty queue the read returns -1, which ends the loop.
    while ((length = read(watch_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < length;) {
        const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
        // A length of 0 means that the event carries no name.
        if (event->len > 0 && QFile::decodeName(event->name) == name) {
          ++found;
        }
        // Records vary in size: a fixed header followed by `len` bytes for the name with its
        // padding. Stepping by the header alone would land in the middle of a name.
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
    return found;
  }

private:
  int watch_;
};

} // namespace

// A dragged segment slider changes the clip at every step: the project file is written once for
// the burst, in its newest state, without anyone asking for it.
TEST_F(ProjectOperationsTest, ABurstOfChangesIsWrittenOnceInItsNewestState) {
  VideoProcessor controller([](JobContext &, const JobRequest &) { return RenderOutcome{}; });
  load(controller);
  const QUuid first = controller.project()->clips[0].id;
  // The watch begins after the load, because load itself writes the project file and would
  // otherwise be counted.
  FileReplacements replacements(folder.path());
  QSignalSpy written(&controller, &VideoProcessor::fileWorkDone);
  // The starts run from 0.5 to 10. The last one is just the latest valid start for this clip (30 -
  // 20), so clamping does not alter it.
  for (int step = 1; step <= 20; ++step) {
    controller.updateClip(first, step * 0.5);
  }
  // Only the event loop runs here; the test does not call waitForJob, so the save has to come
  // about on its own.
  ASSERT_TRUE(written.wait(60000));
  EXPECT_EQ(replacements.count(QFileInfo(projectFilePath(output)).fileName()), 1);
  EXPECT_DOUBLE_EQ(onDisk().clips[0].segmentStart, 10);

  controller.updateClip(first, 2);
  controller.waitForJob();
  EXPECT_EQ(replacements.count(QFileInfo(projectFilePath(output)).fileName()), 1);
  EXPECT_DOUBLE_EQ(onDisk().clips[0].segmentStart, 2) << "waiting writes what is pending";
}

TEST_F(ProjectOperationsTest, MovingASegmentClampsMarksAndSaves) {
  VideoProcessor controller([](JobContext &, const JobRequest &) { return RenderOutcome{}; });
  load(controller);
  const QUuid first = controller.project()->clips[0].id;
  const QUuid second = controller.project()->clips[1].id;
  // 12 lies past the latest start of 10 and is pulled back at once in memory, before the save.
  controller.updateClip(first, 12);
  EXPECT_DOUBLE_EQ(controller.project()->clips[0].segmentStart, 10);
  controller.waitForJob();
  EXPECT_DOUBLE_EQ(onDisk().clips[0].segmentStart, 10);
  controller.updateClip(first, -0.4);
  controller.waitForJob();
  EXPECT_DOUBLE_EQ(onDisk().clips[0].segmentStart, 0);
  controller.updateClip(second, 5);
  controller.waitForJob();
  EXPECT_DOUBLE_EQ(onDisk().clips[1].segmentStart, 0) << "a segment covering the video stays at 0";
  const MiravelProject unchanged = *controller.project();
  // An id that no clip has must leave the project as it was.
  controller.updateClip(QUuid::createUuid(), 3);
  EXPECT_EQ(*controller.project(), unchanged);
}

TEST_F(ProjectOperationsTest, SwitchingToAShorterTakeShortensTheSegmentAndLogs) {
  VideoProcessor controller([](JobContext &, const JobRequest &) { return RenderOutcome{}; });
  project.clips[0].segmentStart = 8;
  load(controller);
  // The take lasts 15 s, less than the 20 s in the settings. The segment shrinks to 15, which
  // leaves 0 as the only start, so the old start of 8 can't be kept.
  MiravelClipVariant shorter{QUuid::createUuid(),
                             QStringLiteral("/videos/a 02.mp4"),
                             QStringLiteral("a 02.mp4"),
                             15,
                             320,
                             240,
                             12};
  const MiravelProjectClip before = controller.project()->clips[0];
  RenderSettings settings;
  settings.segmentLength = 20;
  controller.switchClip(before.id, shorter, settings);
  controller.waitForJob();
  const MiravelProjectClip after = onDisk().clips[0];
  EXPECT_EQ(after.sourcePath, shorter.sourcePath);
  EXPECT_EQ(after.displayName, shorter.displayName);
  EXPECT_DOUBLE_EQ(after.segmentLength, 15);
  EXPECT_DOUBLE_EQ(after.segmentStart, 0);
  EXPECT_EQ(after.width, 320);
  EXPECT_EQ(after.ageWeeks, 12);
  EXPECT_TRUE(after.needsRender);
  // The clip keeps its id and its cache path although its video changed. The place in the film
  // stays the same, and needsRender tells the next render that the cached file no longer fits.
  EXPECT_EQ(after.id, before.id);
  EXPECT_EQ(after.normalizedClipPath, before.normalizedClipPath);
  EXPECT_TRUE(
      controller.logs().last().endsWith(QStringLiteral("Variante gewechselt: Clip 1 -> a 02.mp4")));
}

TEST_F(ProjectOperationsTest, ASwitchedTakeGetsTheWindowAFreshRenderWouldGiveIt) {
  // Each case gives the old take with its window, the settings, and the window expected for the
  // new take. The question is whether the old start came from the settings, and so should be
  // worked out anew, or was chosen by the user, and so should stay.
  struct Case {
    const char *name;
    // The old take and its window.
    double oldTakeSeconds;
    double oldSegmentLength;
    double oldStart;
    // The settings and the new take.
    double settingsSegmentSeconds;
    bool takeMiddleSegment;
    // Added to the start that the rule gives. In the middle of 30 s with 10 s segments that is 10
    // + 3 = 13, and for a take of 50 s it becomes 20 + 3 = 23.
    double startOffset;
    // With detection on, the middle is the fallback start. A start found there moves along with
    // the new take, while any other could be the user's and stays.
    bool bestSegment;
    double takeSeconds;
    // The new window.
    double segmentLength;
    double segmentStart;
  };
  // The old start is compared with the one the rule gives for the old window. For 30 s and 10 s
  // the middle is (30 - 10) / 2 = 10: a start of 10 moves to (50 - 10) / 2 = 20, a start of 4
  // stays. The old length counts for this even if the setting has changed since: 10 is still the
  // middle, and the new window of 8 s starts at (40 - 8) / 2 = 16.
  const Case cases[] = {
      {"a start in the middle moves to the new middle", 30, 10, 10, 10, true, 0, false, 50, 10, 20},
      {"a moved start stays", 30, 10, 4, 10, true, 0, false, 50, 10, 4},
      {"a moved start is pulled back into a shorter take", 30, 10, 18, 10, true, 0, false, 20, 10,
       10},
      {"a segment over the whole old take grows to the setting in the middle", 12, 12, 0, 20, true,
       0, false, 40, 20, 10},
      {"the middle shifted by the offset", 30, 10, 13, 10, true, 3, false, 50, 10, 23},
      {"the beginning shifted by the offset", 30, 10, 3, 10, false, 3, false, 50, 10, 3},
      {"a start taken from the beginning under middle settings is the user's", 30, 10, 0, 10, true,
       0, false, 50, 10, 0},
      {"the setting changed since the render: the old window tells its rule", 30, 10, 10, 8, true,
       0, false, 40, 8, 16},
      {"a take shorter than the setting gives all it has", 30, 10, 10, 20, true, 0, false, 15, 15,
       0},
      {"best segment: a start at the fallback moves to the new fallback", 30, 10, 10, 10, true, 0,
       true, 50, 10, 20},
      {"best segment: a start elsewhere may be the user's and stays", 30, 10, 7, 10, true, 0, true,
       50, 10, 7},
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    VideoProcessor controller([](JobContext &, const JobRequest &) { return RenderOutcome{}; });
    // The project is shared by all rounds, so each one sets all three values and takes nothing
    // over from the case before.
    project.clips[1].duration = testCase.oldTakeSeconds;
    project.clips[1].segmentLength = testCase.oldSegmentLength;
    project.clips[1].segmentStart = testCase.oldStart;
    load(controller);
    const MiravelClipVariant take{QUuid::createUuid(),
                                  QStringLiteral("/videos/b 02.mp4"),
                                  QStringLiteral("b 02.mp4"),
                                  testCase.takeSeconds,
                                  160,
                                  120,
                                  {}};
    RenderSettings settings;
    settings.segmentLength = testCase.settingsSegmentSeconds;
    settings.takeMiddleSegment = testCase.takeMiddleSegment;
    settings.startOffset = testCase.startOffset;
    settings.bestSegmentDetectionEnabled = testCase.bestSegment;

    controller.switchClip(controller.project()->clips[1].id, take, settings);
    controller.waitForJob();

    EXPECT_DOUBLE_EQ(onDisk().clips[1].segmentLength, testCase.segmentLength);
    EXPECT_DOUBLE_EQ(onDisk().clips[1].segmentStart, testCase.segmentStart);
  }
}

TEST_F(ProjectOperationsTest, ReorderingByAgePutsClipsWithoutAgeLastAndRenumbers) {
  MiravelProject unordered = project;
  // The ages are 20 and 3 weeks, and x.mp4 has none. It stands first here, so it has to move to
  // the end past both others.
  unordered.clips = {clip(1, QStringLiteral("x.mp4"), 10, 5),
                     clip(2, QStringLiteral("b.mp4"), 10, 5, 20),
                     clip(3, QStringLiteral("a.mp4"), 10, 5, 3)};
  const MiravelProject reordered = reorderedProject(unordered, SortMode::ageWeeksAscending);
  ASSERT_EQ(reordered.clips.size(), 3u);
  EXPECT_EQ(reordered.clips[0].displayName, QStringLiteral("a.mp4"));
  EXPECT_EQ(reordered.clips[1].displayName, QStringLiteral("b.mp4"));
  EXPECT_EQ(reordered.clips[2].displayName, QStringLiteral("x.mp4"));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(reordered.clips[i].index, std::int64_t(i + 1));
    EXPECT_FALSE(reordered.clips[i].needsRender);
  }
  // The cache file goes with the clip and is not renamed to the new index: a.mp4 is now number 1
  // but keeps clip_0003.mp4. This is what lets a reorder leave needsRender off.
  EXPECT_EQ(reordered.clips[0].normalizedClipPath, QStringLiteral("/cache/clip_0003.mp4"));
}

TEST_F(ProjectOperationsTest, SavingWithoutProjectOnlyLogs) {
  VideoProcessor controller([](JobContext &, const JobRequest &) { return RenderOutcome{}; });
  controller.saveCurrentProject();
  EXPECT_TRUE(
      controller.logs().last().endsWith(QStringLiteral("] Kein Projekt zum Speichern geladen.")));
  EXPECT_FALSE(QFile::exists(projectFilePath(output)));
}

TEST_F(ProjectOperationsTest, DeletesOnlyCacheFoldersThisProgramMakes) {
  struct Case {
    QString folder;
    bool deleted;
  };
  // An ordinary folder with something in it, whose name does not mark it as a cache.
  QTemporaryDir home;
  QDir(home.path()).mkpath(QStringLiteral("Dokumente"));
  const QString realCache = folder.filePath(QStringLiteral("film.miravel-cache"));
  // The two working folder names end in a UUID in capitals and without braces, a form the deletion
  // has to recognise.
  const QString temporary = folder.filePath(
      QStringLiteral("Miravel-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
  const QString kept =
      folder.filePath(QStringLiteral("Miravel-Zwischenclips-") +
                      QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
  // The name has the ending of a cache, but it is a link to the ordinary folder. The name alone
  // must not be enough to delete what lies behind it.
  const QString linkToHome = folder.filePath(QStringLiteral("link.miravel-cache"));
  QFile::link(home.path(), linkToHome);
  const std::vector<Case> cases{{home.path(), false},
                                {linkToHome, false},
                                {realCache, true},
                                {temporary, true},
                                {kept, true}};
  for (const Case &c : cases) {
    // The folder must be there beforehand, since one that was never made would pass as deleted
    // below.
    QDir().mkpath(c.folder + QStringLiteral("/../") + QFileInfo(c.folder).fileName());
    VideoProcessor controller([](JobContext &, const JobRequest &) { return RenderOutcome{}; });
    project.cacheDirectoryPath = c.folder;
    load(controller);
    controller.confirmProjectAndDeleteCache();
    controller.waitForJob();
    // For a link, exists looks at its target, so the kept case needs both the link and the folder
    // behind it.
    EXPECT_EQ(QFileInfo::exists(c.folder), !c.deleted) << c.folder.toStdString();
    EXPECT_TRUE(controller.project().has_value());
    EXPECT_TRUE(QFile::exists(projectFilePath(output)));
  }
  // The folder could survive and still have been emptied, so its content is checked as well.
  EXPECT_TRUE(QDir(home.path() + QStringLiteral("/Dokumente")).exists());
}
