/*
 * Checks how an update reconciles a saved film project with a fresh listing of its source folder.
 * The helpers turn short table rows into a project and a list of names into a listing, run
 * `planUpdate` on both, and reduce the result to rows again, so that a test compares before and
 * after as plain tables. Vanished, new and regrouped sources are covered together with the log,
 * the numbering, the clip files and the segment window. Two further tests ask where a project's
 * input folder lies and how many new sources a folder holds; the latter works on real files in a
 * temporary folder.
 */
#include "pipeline/ProjectUpdate.h"

#include "render/ProjectFolder.h"
#include "settings/QStringPrinter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// No test creates this folder on disk. Sources below it count as present because the listing names
// them, so a file that a test leaves out of the listing has vanished.
const QString folder = QStringLiteral("/filme/Videos");
const QString cache = QStringLiteral("/filme/film.miravel-cache");

// Projects and listings both build their paths here, so the same name gives the same path on both
// sides. That equality is what the update matches on.
QString sourcePath(const QString &name) {
  return folder + QLatin1Char('/') + name;
}

// A clip in the short form of the table: its chosen take, its takes (empty: none), its mark.
struct ClipRow {
  QString chosen;
  QStringList takes;
  bool needsRender = false;
  // Compares all three fields, including the order of the takes, so a table row also fixes where a
  // new take is inserted.
  friend bool operator==(const ClipRow &, const ClipRow &) = default;
};

// GoogleTest finds this by argument-dependent lookup and prints rows readably when a comparison
// fails. It must stay in the namespace of `ClipRow`, or the lookup misses it.
void PrintTo(const ClipRow &clip, std::ostream *out) {
  *out << clip.chosen.toStdString() << " [" << clip.takes.join(QStringLiteral(", ")).toStdString()
       << "]" << (clip.needsRender ? " marked" : "");
}

// Each call makes a new id, so two variants of the same name are still different takes. A test
// that checks identity has to compare with the project it passed in, not with a newly built one.
MiravelClipVariant variantNamed(const QString &name, double durationSeconds) {
  return {QUuid::createUuid(), sourcePath(name), name, durationSeconds, 160, 120, std::nullopt};
}

// Builds a project whose clips are numbered from 1 and whose files follow that number: the second
// row becomes index 2 and `clip_0002.mp4`. Tests overwrite single fields afterwards where they
// need a special state.
MiravelProject projectOf(const std::vector<ClipRow> &clips) {
  MiravelProject project;
  project.outputFilePath = QStringLiteral("/filme/film.mp4");
  project.cacheDirectoryPath = cache;
  std::int64_t index = 1;
  for (const ClipRow &row : clips) {
    MiravelProjectClip clip;
    clip.id = QUuid::createUuid();
    clip.index = index;
    clip.sourcePath = sourcePath(row.chosen);
    clip.displayName = row.chosen;
    clip.duration = 10;
    clip.width = 160;
    clip.height = 120;
    // A window of 2 s starting at 1 s is deliberately distinguishable: it is neither the middle of
    // a 10 s source, which would start at (10 - 2) / 2 = 4, nor the start that `update` offers for
    // new clips.
    clip.segmentStart = 1;
    clip.segmentLength = 2;
    clip.normalizedClipPath =
        cache + QStringLiteral("/clip_%1.mp4").arg(index, 4, 10, QLatin1Char('0'));
    clip.needsRender = row.needsRender;
    // A row without takes leaves `variants` unset rather than setting an empty list, which is how
    // a clip outside any group looks.
    if (!row.takes.isEmpty()) {
      std::vector<MiravelClipVariant> variants;
      for (const QString &take : row.takes) {
        variants.push_back(variantNamed(take, 10));
      }
      clip.variants = variants;
    }
    project.clips.push_back(clip);
    ++index;
  }
  return project;
}

// Gives each video a new id, unrelated to the ids in the project, so a match can only come from
// the path. No capture date is filled in; tests that group by day set it themselves.
FolderVideos listingOf(const QStringList &names) {
  FolderVideos listing{folder, {}};
  for (const QString &name : names) {
    listing.videos.push_back(
        {QUuid::createUuid(), sourcePath(name), 10, 160, 120, {}, std::nullopt});
  }
  return listing;
}

// The inverse of `projectOf` for the fields a row has. An unset take list and an empty one both
// read as no takes, so these rows cannot tell the two apart.
std::vector<ClipRow> rowsOf(const MiravelProject &project) {
  std::vector<ClipRow> rows;
  for (const MiravelProjectClip &clip : project.clips) {
    ClipRow row{clip.displayName, {}, clip.needsRender};
    for (const MiravelClipVariant &variant :
         clip.variants.value_or(std::vector<MiravelClipVariant>{})) {
      row.takes.append(variant.displayName);
    }
    rows.push_back(row);
  }
  return rows;
}

// Sorts clips by name and lets the first take of a new group be the chosen one. The expected
// tables depend on both: they list clips in name order, and a new pair 01 and 02 shows 01.
const ProjectUpdateRules byName{SortMode::filenameAscending, DuplicateClipSelection::first, 2};

// Runs the plan with a segment start of 4.0 offered for each listed video, including those already
// in the project. An existing clip that came out with 4.0 instead of its own start would therefore
// show that a decision was lost.
ProjectUpdate update(const MiravelProject &project, const FolderVideos &listing,
                     const ProjectUpdateRules &rules = byName) {
  NewClipSegmentStarts segmentStarts;
  for (const VideoFile &video : listing.videos) {
    // The key is the standardized path, not the raw one, because that is the form in which the
    // starts are handed to `planUpdate`.
    segmentStarts.insert(standardizedPath(video.path), 4.0);
  }
  return planUpdate(project, listing, rules, segmentStarts);
}

} // namespace

TEST(ProjectUpdate, MatchesTheFolderBySourcePath) {
  const QString w1 = QStringLiteral("Baby 1 Wochen alt.mp4");
  const QString w2 = QStringLiteral("Baby 2 Wochen alt.mp4");
  const QString w3 = QStringLiteral("Baby 3 Wochen alt.mp4");
  const QString d01 = QStringLiteral("Baby 4 Wochen alt 01.mp4");
  const QString d02 = QStringLiteral("Baby 4 Wochen alt 02.mp4");
  const QString d03 = QStringLiteral("Baby 4 Wochen alt 03.mp4");
  const QString n01 = QStringLiteral("Baby 5 Wochen alt 01.mp4");
  const QString n02 = QStringLiteral("Baby 5 Wochen alt 02.mp4");
  struct Case {
    const char *what;
    std::vector<ClipRow> before;
    QStringList listed;
    std::vector<ClipRow> after;
    // Holds only the counts; the loop puts the fixed beginning of the sentence in front.
    QString summary;
  };
  // The counts follow different units. Two files of one new day are 1 new video, since they become
  // one clip, whereas a group that loses both of its takes counts 2 removed. In the last case w1
  // is gone (1 removed), w2 and n01 are clips of their own (2 new) and d02 joins d01 (1 new take).
  // A count of one uses the German singular.
  const std::vector<Case> cases{
      {"nothing changed",
       {{w1, {}, false}, {w3, {}, true}},
       {w1, w3},
       {{w1, {}, false}, {w3, {}, true}},
       "0 neue Videos, 0 neue Mehrfach-Versionen, 0 entfernt."},
      {"a new day joins at its place in the order, marked",
       {{w1, {}, false}, {w3, {}, false}},
       {w1, w2, w3},
       {{w1, {}, false}, {w2, {}, true}, {w3, {}, false}},
       "1 neues Video, 0 neue Mehrfach-Versionen, 0 entfernt."},
      {"a new take of a single-take day makes it a group; the chosen take stays",
       {{w1, {}, false}, {d01, {}, false}},
       {w1, d01, d02},
       {{w1, {}, false}, {d01, {d01, d02}, false}},
       "0 neue Videos, 1 neue Mehrfach-Version, 0 entfernt."},
      {"a new take joins a group in listing order, even before the chosen one",
       {{d02, {d02, d03}, false}},
       {d01, d02, d03},
       {{d02, {d01, d02, d03}, false}},
       "0 neue Videos, 1 neue Mehrfach-Version, 0 entfernt."},
      {"new takes of a new day become one clip by the take rule",
       {{w1, {}, false}},
       {w1, n01, n02},
       {{w1, {}, false}, {n01, {n01, n02}, true}},
       "1 neues Video, 0 neue Mehrfach-Versionen, 0 entfernt."},
      {"a vanished clip is removed",
       {{w1, {}, false}, {w2, {}, true}, {w3, {}, false}},
       {w1, w3},
       {{w1, {}, false}, {w3, {}, false}},
       "0 neue Videos, 0 neue Mehrfach-Versionen, 1 entfernt."},
      {"a vanished take leaves the list; one take left is no group",
       {{d01, {d01, d02}, false}},
       {d01},
       {{d01, {}, false}},
       "0 neue Videos, 0 neue Mehrfach-Versionen, 1 entfernt."},
      {"a vanished chosen take hands over to the first remaining take, marked",
       {{d02, {d01, d02, d03}, false}},
       {d01, d03},
       {{d01, {d01, d03}, true}},
       "0 neue Videos, 0 neue Mehrfach-Versionen, 1 entfernt."},
      {"a day with every take gone is removed",
       {{w1, {}, false}, {d01, {d01, d02}, false}},
       {w1},
       {{w1, {}, false}},
       "0 neue Videos, 0 neue Mehrfach-Versionen, 2 entfernt."},
      {"all at once",
       {{w1, {}, false}, {w3, {}, false}, {d01, {}, false}},
       {w2, w3, d01, d02, n01},
       {{w2, {}, true}, {w3, {}, false}, {d01, {d01, d02}, false}, {n01, {}, true}},
       "2 neue Videos, 1 neue Mehrfach-Version, 1 entfernt."},
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.what);
    const ProjectUpdate result = update(projectOf(testCase.before), listingOf(testCase.listed));
    EXPECT_EQ(rowsOf(result.project), testCase.after);
    // Has to be an ASSERT: `last()` on an empty list is not allowed, so the test must stop here if
    // nothing was logged.
    ASSERT_FALSE(result.logLines.isEmpty());
    EXPECT_EQ(result.logLines.last(), QStringLiteral("Projekt aktualisiert: ") + testCase.summary);
    for (std::size_t i = 0; i < result.project.clips.size(); ++i) {
      // Rows do not contain the index, so it is checked separately: after insertions and removals
      // the clips are numbered from 1 without gaps, in their new order.
      EXPECT_EQ(result.project.clips[i].index, std::int64_t(i + 1));
    }
  }
}

// A new photo taken on a day the film already shows becomes a take of that day, as a fresh
// render would have grouped it: the day's clip and its file stay as they were, a video before a
// photo. Only a date of its own places a photo on a day.
TEST(ProjectUpdate, ANewPhotoJoinsTheDayItWasTakenOn) {
  // A fixed offset of 3600 seconds keeps the calendar day independent of the time zone of the
  // machine that runs the test.
  const auto at = [](int day, int hour) {
    return QDateTime(QDate(2024, 3, day), QTime(hour, 0), QTimeZone(3600));
  };
  MiravelProject before = projectOf({{QStringLiteral("VID_A.mp4"), {}, false},
                                     {QStringLiteral("DSC0001.jpg"), {}, false},
                                     {QStringLiteral("VID_B.mp4"), {}, false},
                                     {QStringLiteral("VID_C.mp4"), {}, false},
                                     {QStringLiteral("VID_D.mp4"),
                                      {QStringLiteral("VID_D.mp4"), QStringLiteral("VID_D2.mp4")},
                                      false}});
  before.clips[0].captureDate = at(1, 10);
  before.clips[1].captureDate = at(8, 12);
  // A photo clip and a video clip of the same day (the user split them): the video keeps the day.
  before.clips[2].captureDate = at(8, 9);
  // A copy's date is no day of its own.
  before.clips[3].captureDate = at(20, 9);
  before.clips[3].captureDateFromModification = true;
  // The clip itself gets no date here, only its takes do, and on two different days. A photo of
  // day 23 can thus reach the clip only through its second take.
  before.clips[4].variants->at(0).captureDate = at(22, 9);
  before.clips[4].variants->at(1).captureDate = at(23, 9);
  // Renames the clip files so that a kept path can be told from a newly assigned one. If the
  // update gave an old clip a new file name, `made_` would be missing from it.
  for (MiravelProjectClip &clip : before.clips) {
    clip.normalizedClipPath.replace(QStringLiteral("clip_"), QStringLiteral("made_"));
  }

  FolderVideos listing = listingOf({QStringLiteral("VID_A.mp4"), QStringLiteral("DSC0001.jpg"),
                                    QStringLiteral("VID_B.mp4"), QStringLiteral("VID_C.mp4"),
                                    QStringLiteral("VID_D.mp4"), QStringLiteral("VID_D2.mp4")});
  struct NewPhoto {
    const char *name;
    QDateTime taken;
    CaptureDateSource source;
  };
  // By day: 0002 joins VID_A (day 1), 0003 finds both a photo and a video on day 8 and joins the
  // video VID_B, and 0007 joins VID_D (day 23). The others become clips: 0004 has a day without a
  // clip, 0005 has only a modification date, and 0006 meets VID_C, whose own date is only a
  // modification date.
  for (const NewPhoto &photo : {
           NewPhoto{"DSC0002.jpg", at(1, 17), CaptureDateSource::exifDateTimeOriginal},
           NewPhoto{"DSC0003.jpg", at(8, 18), CaptureDateSource::exifDateTimeOriginal},
           NewPhoto{"DSC0004.jpg", at(10, 8), CaptureDateSource::exifDateTimeOriginal},
           NewPhoto{"DSC0005.jpg", at(1, 11), CaptureDateSource::modificationDate},
           NewPhoto{"DSC0006.jpg", at(20, 12), CaptureDateSource::exifDateTimeOriginal},
           NewPhoto{"DSC0007.jpg", at(23, 12), CaptureDateSource::exifDateTimeOriginal},
       }) {
    // Photos are listed with duration 0, unlike the 10 s videos of `listingOf`.
    VideoFile file{QUuid::createUuid(), sourcePath(QString::fromUtf8(photo.name)), 0, 160, 120, {},
                   std::nullopt};
    file.captureDate = photo.taken;
    file.captureDateSource = photo.source;
    listing.videos.push_back(file);
  }

  const ProjectUpdate result = update(before, listing);
  // Names sort DSC before VID, so the new photo clips move in front of the old videos. A joined
  // photo stands behind the takes that were there, and the clip stays unmarked because its chosen
  // take did not change.
  EXPECT_EQ(rowsOf(result.project),
            (std::vector<ClipRow>{
                {QStringLiteral("DSC0001.jpg"), {}, false},
                {QStringLiteral("DSC0004.jpg"), {}, true},
                {QStringLiteral("DSC0005.jpg"), {}, true},
                {QStringLiteral("DSC0006.jpg"), {}, true},
                {QStringLiteral("VID_A.mp4"),
                 {QStringLiteral("VID_A.mp4"), QStringLiteral("DSC0002.jpg")},
                 false},
                {QStringLiteral("VID_B.mp4"),
                 {QStringLiteral("VID_B.mp4"), QStringLiteral("DSC0003.jpg")},
                 false},
                {QStringLiteral("VID_C.mp4"), {}, false},
                {QStringLiteral("VID_D.mp4"),
                 {QStringLiteral("VID_D.mp4"), QStringLiteral("VID_D2.mp4"),
                  QStringLiteral("DSC0007.jpg")},
                 false},
            }));
  for (const MiravelProjectClip &clip : result.project.clips) {
    if (clip.displayName.startsWith(QStringLiteral("VID_"))) {
      EXPECT_TRUE(clip.normalizedClipPath.contains(QStringLiteral("made_")))
          << clip.displayName.toStdString() << " keeps its file";
    }
  }
  // The number in the line is the one after sorting: VID_A was clip 1, but four photo clips now
  // precede it.
  EXPECT_TRUE(result.logLines.contains(
      QStringLiteral("Neue Mehrfach-Version: DSC0002.jpg -> Clip 5 (gewählt bleibt VID_A.mp4)")))
      << result.logLines.join('\n').toStdString();
  EXPECT_EQ(result.logLines.last(),
            QStringLiteral("Projekt aktualisiert: 3 neue Videos, 3 neue Mehrfach-Versionen, 0 "
                           "entfernt."));
}

TEST(ProjectUpdate, KeepsEveryDecisionOnTheOtherClips) {
  MiravelProject before = projectOf(
      {{QStringLiteral("Baby 1 Wochen alt.mp4"), {}, true},
       {QStringLiteral("Baby 3 Wochen alt 01.mp4"),
        {QStringLiteral("Baby 3 Wochen alt 01.mp4"), QStringLiteral("Baby 3 Wochen alt 02.mp4")},
        true}});
  // 7.25 matches neither the 1 of `projectOf` nor the 4.0 of `update`, so finding it again proves
  // that it was carried over.
  before.clips[0].segmentStart = 7.25;
  before.clips[0].needsRender = true;
  // The user switched day 3 to its second take.
  before.clips[1].sourcePath = sourcePath(QStringLiteral("Baby 3 Wochen alt 02.mp4"));
  // The chosen take is held in the clip's source path and display name, so both have to change
  // together; the take list stays as it was.
  before.clips[1].displayName = QStringLiteral("Baby 3 Wochen alt 02.mp4");

  const ProjectUpdate result =
      update(before, listingOf({QStringLiteral("Baby 1 Wochen alt.mp4"),
                                QStringLiteral("Baby 2 Wochen alt.mp4"),
                                QStringLiteral("Baby 3 Wochen alt 01.mp4"),
                                QStringLiteral("Baby 3 Wochen alt 02.mp4")}));
  ASSERT_EQ(result.project.clips.size(), 3u);
  const MiravelProjectClip &moved = result.project.clips[0];
  const MiravelProjectClip &added = result.project.clips[1];
  const MiravelProjectClip &switched = result.project.clips[2];
  EXPECT_EQ(moved.id, before.clips[0].id);
  EXPECT_EQ(moved.segmentStart, 7.25);
  EXPECT_TRUE(moved.needsRender);
  EXPECT_EQ(switched.id, before.clips[1].id);
  EXPECT_EQ(switched.displayName, QStringLiteral("Baby 3 Wochen alt 02.mp4"));
  // The ids of the takes are random, so a list rebuilt from the folder would not equal the old
  // one.
  EXPECT_EQ(switched.variants, before.clips[1].variants) << "the takes keep their identities";

  EXPECT_EQ(added.segmentStart, 4.0) << "the window a fresh render would choose";
  EXPECT_EQ(added.segmentLength, 2.0);
  // The age comes from the name: "Baby 2 Wochen alt" gives 2.
  EXPECT_EQ(added.ageWeeks, 2);
  // The new clip stands at position 2, but `clip_0001` and `clip_0002` belong to the old clips.
  // Naming the file after the position would overwrite the file of a clip that needs no new
  // render.
  EXPECT_EQ(added.normalizedClipPath, cache + QStringLiteral("/clip_0003.mp4"))
      << "a clip file number no other clip has used";
  EXPECT_EQ(moved.normalizedClipPath, before.clips[0].normalizedClipPath);
  EXPECT_EQ(switched.normalizedClipPath, before.clips[1].normalizedClipPath);
  EXPECT_EQ(result.project.inputFolderPath, folder);
  // The whole log is compared, so clips that merely stay or move must not produce a line.
  EXPECT_EQ(result.logLines,
            QStringList({QStringLiteral("Neues Video: Baby 2 Wochen alt.mp4 -> Clip 2"),
                         QStringLiteral("Projekt aktualisiert: 1 neues Video, 0 neue "
                                        "Mehrfach-Versionen, 0 entfernt.")}));
}

TEST(ProjectUpdate, RemovalsNameTheClipAndHandBackItsFile) {
  MiravelProject before = projectOf(
      {{QStringLiteral("Baby 1 Wochen alt.mp4"), {}, false},
       {QStringLiteral("Baby 2 Wochen alt.mp4"), {}, false},
       {QStringLiteral("Baby 3 Wochen alt 01.mp4"),
        {QStringLiteral("Baby 3 Wochen alt 01.mp4"), QStringLiteral("Baby 3 Wochen alt 02.mp4")},
        false}});
  before.clips[2].variants->at(1).duration = 3;
  // With a 2 s window the 3 s take allows starts up to 3 - 2 = 1, so 6 is pulled back to 1. The
  // start 6 is not the middle of the old take; otherwise the new one would get its middle, 0.5.
  before.clips[2].segmentStart = 6;
  // A clip file name that is not the program's own is never handed back for deletion.
  before.clips[1].normalizedClipPath = QStringLiteral("/home/user/wichtig.mp4");

  const ProjectUpdate result =
      update(before, listingOf({QStringLiteral("Baby 1 Wochen alt.mp4"),
                                QStringLiteral("Baby 3 Wochen alt 02.mp4")}));
  EXPECT_EQ(result.removedClipFiles, QStringList{cache + QStringLiteral("/clip_0002.mp4")});
  ASSERT_EQ(result.project.clips.size(), 2u);
  const MiravelProjectClip &handedOver = result.project.clips[1];
  EXPECT_EQ(handedOver.displayName, QStringLiteral("Baby 3 Wochen alt 02.mp4"));
  EXPECT_EQ(handedOver.segmentLength, 2.0);
  EXPECT_EQ(handedOver.segmentStart, 1.0) << "the window stays inside the shorter take";
  // Removal lines use the numbers from before the update: the handed-over clip is still called
  // Clip 3 although it ends up second. The total of 2 is one clip and one take.
  EXPECT_EQ(result.logLines,
            QStringList({QStringLiteral("Entfernt: Baby 2 Wochen alt.mp4 (Clip 2, Quelle fehlt)"),
                         QStringLiteral("Gewählte Version fehlt: Clip 3 Baby 3 Wochen alt 01.mp4 "
                                        "-> Baby 3 Wochen alt 02.mp4"),
                         QStringLiteral("Projekt aktualisiert: 0 neue Videos, 0 neue "
                                        "Mehrfach-Versionen, 2 entfernt.")}));
}

// A name is text, never a format: its "%1" is not taken for the place of the number behind it.
TEST(ProjectUpdate, NamesWithPlaceholdersStayAsTheyAreInTheLog) {
  const QString zoo1 = QStringLiteral("Zoo %1 01.mp4");
  MiravelProject before = projectOf(
      {{QStringLiteral("Tag %1 Anna.mp4"), {}, false},
       {QStringLiteral("Tag %1 Ben.mp4"), {}, false},
       {zoo1, {zoo1, QStringLiteral("Zoo %1 02.mp4"), QStringLiteral("Zoo %1 03.mp4")}, false}});

  // Ben and Zoo 02 are missing from the listing, while Park and Zoo 04 are new, so each kind of
  // line with a name and a number behind it appears once.
  const ProjectUpdate result = update(
      before, listingOf({QStringLiteral("Park %1 Carla.mp4"), QStringLiteral("Tag %1 Anna.mp4"),
                         zoo1, QStringLiteral("Zoo %1 03.mp4"), QStringLiteral("Zoo %1 04.mp4")}));
  // Also fixes the order of the log: removals first with old clip numbers, then additions with new
  // ones, and the summary last.
  EXPECT_EQ(result.logLines,
            QStringList({QStringLiteral("Entfernt: Tag %1 Ben.mp4 (Clip 2, Quelle fehlt)"),
                         QStringLiteral("Mehrfach-Version entfernt: Zoo %1 02.mp4 (Clip 3)"),
                         QStringLiteral("Neues Video: Park %1 Carla.mp4 -> Clip 1"),
                         QStringLiteral("Neue Mehrfach-Version: Zoo %1 04.mp4 -> Clip 3 (gewählt "
                                        "bleibt Zoo %1 01.mp4)"),
                         QStringLiteral("Projekt aktualisiert: 1 neues Video, 1 neue "
                                        "Mehrfach-Version, 2 entfernt.")}));
}

TEST(ProjectUpdate, AHandedOverTakeGetsTheMiddleWhenTheOldStartWasTheMiddle) {
  MiravelProject before = projectOf(
      {{QStringLiteral("Baby 3 Wochen alt 01.mp4"),
        {QStringLiteral("Baby 3 Wochen alt 01.mp4"), QStringLiteral("Baby 3 Wochen alt 02.mp4")},
        false}});
  before.clips[0].variants->at(1).duration = 6;
  // The middle 2 s of the 10 s take, where a fresh render put them.
  before.clips[0].segmentStart = 4;

  const ProjectUpdate result =
      update(before, listingOf({QStringLiteral("Baby 3 Wochen alt 02.mp4")}));

  ASSERT_EQ(result.project.clips.size(), 1u);
  EXPECT_EQ(result.project.clips[0].displayName, QStringLiteral("Baby 3 Wochen alt 02.mp4"));
  // The middle of the 6 s take is (6 - 2) / 2 = 2. Merely limiting the start would have left it at
  // 4, since 4 + 2 still fits into 6 s, so this value separates the two rules.
  EXPECT_EQ(result.project.clips[0].segmentStart, 2.0);
}

TEST(ProjectUpdate, KeepsSourcesOfOtherFoldersThatStillExist) {
  QTemporaryDir elsewhere;
  const QString kept = elsewhere.filePath(QStringLiteral("Baby 1 Wochen alt.mp4"));
  // An empty file is enough, because only its existence matters here. The temporary `QFile` closes
  // it at the end of the statement.
  QFile(kept).open(QIODevice::WriteOnly);
  MiravelProject before = projectOf({{QStringLiteral("Baby 1 Wochen alt.mp4"), {}, false},
                                     {QStringLiteral("Baby 2 Wochen alt.mp4"), {}, false}});
  before.clips[0].sourcePath = kept;
  // This file is not created, so the two clips differ only in whether their source exists.
  before.clips[1].sourcePath = elsewhere.filePath(QStringLiteral("Baby 2 Wochen alt.mp4"));

  // The listing is empty and covers another folder. For a source outside that folder, absence from
  // the listing says nothing, and the disk decides.
  const ProjectUpdate result = update(before, listingOf({}));
  ASSERT_EQ(result.project.clips.size(), 1u);
  EXPECT_EQ(result.project.clips[0].sourcePath, kept);
}

TEST(ProjectUpdate, InputFolderIsRecordedOrWhereMostSourcesLie) {
  MiravelProject project = projectOf({{QStringLiteral("a.mp4"), {}, false}});
  // Without clips and without a recorded folder there is nothing to derive an answer from, hence
  // no value instead of an empty path.
  EXPECT_EQ(projectInputFolder(MiravelProject{}), std::nullopt);
  EXPECT_EQ(projectInputFolder(project), folder);
  project.clips.push_back(project.clips[0]);
  project.clips.push_back(project.clips[0]);
  project.clips[1].sourcePath = QStringLiteral("/andere/b.mp4");
  project.clips[2].sourcePath = QStringLiteral("/andere/c.mp4");
  // Two sources in `/andere` outvote the one in the usual folder.
  EXPECT_EQ(projectInputFolder(project), QStringLiteral("/andere"));
  project.inputFolderPath = QStringLiteral("/aufgenommen");
  // The recorded folder wins even though no source lies in it.
  EXPECT_EQ(projectInputFolder(project), QStringLiteral("/aufgenommen"));
}

TEST(ProjectUpdate, CountsTheNewVideosOfAFolder) {
  QTemporaryDir root;
  // Only `Baby 2 Wochen alt.mov` should count. The files are empty, so counting must get by with
  // names and must not depend on readable media.
  for (const char *name : {"Baby 1 Wochen alt.mp4", "Baby 2 Wochen alt.mov", ".versteckt.mp4",
                           "notiz.txt", "film.mp4"}) {
    QFile(root.filePath(QString::fromUtf8(name))).open(QIODevice::WriteOnly);
  }
  MiravelProject project;
  project.outputFilePath = root.filePath(QStringLiteral("film.mp4"));
  MiravelProjectClip clip;
  clip.sourcePath = root.filePath(QStringLiteral("Baby 1 Wochen alt.mp4"));
  project.clips.push_back(clip);
  RenderSettings videosOnly;
  videosOnly.includePhotos = false;
  EXPECT_EQ(newSourceCountInFolder(project, root.path(), videosOnly), 1)
      << "hidden files, other extensions and the film itself do not count";
  // A missing folder gives no value, which callers can tell from 0 for a folder without new
  // sources.
  EXPECT_EQ(newSourceCountInFolder(project, root.filePath(QStringLiteral("fehlt")), videosOnly),
            std::nullopt);
  QFile(root.filePath(QStringLiteral("IMG_0001.jpg"))).open(QIODevice::WriteOnly);
  EXPECT_EQ(newSourceCountInFolder(project, root.path(), videosOnly), 1);
  // Default settings take in photos, so the image joins the `.mov` file counted before.
  EXPECT_EQ(newSourceCountInFolder(project, root.path(), RenderSettings{}), 2)
      << "a photo counts where photos are taken in";
}

TEST(ProjectUpdate, AChangedClipListIsDueForAJoinEvenWithNothingToRender) {
  const QString w1 = QStringLiteral("Baby 1 Wochen alt.mp4");
  const QString w2 = QStringLiteral("Baby 2 Wochen alt.mp4");
  const MiravelProject before = projectOf({{w1, {}, false}, {w2, {}, false}});
  // An update that changes nothing leaves the flag unset, not false.
  EXPECT_EQ(update(before, listingOf({w1, w2})).project.orderChanged, std::nullopt);
  // The remaining clip keeps its rendered file and has no mark, so the flag is the only sign that
  // the film itself is out of date.
  const ProjectUpdate removed = update(before, listingOf({w2}));
  EXPECT_EQ(removed.project.orderChanged, true) << "the film still holds the removed clip";
}

TEST(ProjectUpdate, ANewFileOfAnExistingGroupIsATakeOnlyWithinADayOfItsTakes) {
  const QString lesson1 = QStringLiteral("Schwimmkurs 1.mp4");
  const QString lesson2 = QStringLiteral("Schwimmkurs 2.mp4");
  const QDateTime lessonDay(QDate(2019, 3, 12), QTime(10, 0), Qt::UTC);
  struct Case {
    const char *what;
    QDateTime newFileDate;
    std::vector<ClipRow> after;
  };
  // The limit is 24 hours: one hour later is inside it, 14 days are 336 hours and outside. An
  // invalid `QDateTime` stands for a file without a date, and then the names alone decide on the
  // group.
  const std::vector<Case> cases{
      {"the same morning: a take of the clip",
       lessonDay.addSecs(3600),
       {{lesson1, {lesson1, lesson2}, false}}},
      {"two weeks later: a clip of its own",
       lessonDay.addDays(14),
       {{lesson1, {}, false}, {lesson2, {}, true}}},
      {"no readable date says nothing against the group",
       QDateTime(),
       {{lesson1, {lesson1, lesson2}, false}}},
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.what);
    MiravelProject project = projectOf({{lesson1, {}, false}});
    project.clips.front().captureDate = lessonDay;
    FolderVideos listing = listingOf({lesson1, lesson2});
    listing.videos[0].captureDate = lessonDay;
    listing.videos[1].captureDate = testCase.newFileDate;
    const ProjectUpdate result = update(project, listing);
    EXPECT_EQ(rowsOf(result.project), testCase.after);
    // Two resulting rows mean that the new file got its own clip. The comparison of two truth
    // values therefore demands the explaining line in that case and forbids it in the others.
    EXPECT_EQ(result.logLines.join(QLatin1Char('\n'))
                  .contains(QStringLiteral(
                      "Keine Mehrfach-Version: Schwimmkurs 2.mp4 (mehr als 24 Stunden von Clip "
                      "Schwimmkurs 1.mp4 entfernt), eigener Clip")),
              testCase.after.size() == 2);
  }
}
