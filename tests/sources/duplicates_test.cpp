/*
 * Exercises how numbered takes of one recording are recognised by file name and collapsed into a
 * single clip. The tests follow the steps in turn: reading the trailing number, building the key
 * that groups takes, choosing one take from a group, and then running whole lists through
 * selectDuplicateVariants. That last function returns the reduced list and reports its decisions
 * as messages, which a RecordingJobContext collects so that their exact German wording can be
 * compared. Most lists are built in memory, while the last test creates real files because it
 * depends on their modification times.
 */
#include "sources/DuplicateVariants.h"

#include "support/RecordingJobContext.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

// Builds a clip without creating a file, so tests using it expect grouping from the names alone.
// Each call draws a new id; keep the list in a variable when a result is later compared with one
// of its elements.
VideoFile video(const QString &name, double durationSeconds = 10.0) {
  return {
      QUuid::createUuid(), QStringLiteral("/videos/") + name, durationSeconds, 640, 480, {}, {}};
}

// Keeps the list order, so comparing the result checks the position of each clip as well as which
// clips remain.
QStringList namesOf(const std::vector<VideoFile> &videos) {
  QStringList names;
  for (const VideoFile &file : videos) {
    names.append(QFileInfo(file.path).fileName());
  }
  return names;
}

QStringList variantNames(const VideoFile &file) {
  QStringList names;
  for (const MiravelClipVariant &variant : file.variants) {
    names.append(variant.displayName);
  }
  return names;
}

} // namespace

TEST(DuplicateSuffix, ReadsTheTrailingTakeNumber) {
  struct Case {
    QString name;
    // std::nullopt means the name has no take number and counts as a name of its own.
    std::optional<DuplicateSuffix> suffix;
  };
  // Names are given without extension. Only the last number is split off, so "A 1 999" gives "A 1"
  // and 999. The blanks before the number go too, whether spaces, tabs or a no-break space. A
  // capital V may precede the digits, a small v may not. Accepted numbers reach up to 999: "00"
  // and "1000" are refused. At least one blank must separate name and number, something must
  // remain in front (" 5" fails), and nothing may follow the digits, not even a blank.
  const std::vector<Case> cases{
      {QStringLiteral("Baby 118 Wochen alt 01"),
       DuplicateSuffix{QStringLiteral("Baby 118 Wochen alt"), 1}},
      {QStringLiteral("Clip V2"), DuplicateSuffix{QStringLiteral("Clip"), 2}},
      {QStringLiteral("Urlaub 12"), DuplicateSuffix{QStringLiteral("Urlaub"), 12}},
      {QStringLiteral("A 1 999"), DuplicateSuffix{QStringLiteral("A 1"), 999}},
      {QStringLiteral("Tag  \t 7"), DuplicateSuffix{QStringLiteral("Tag"), 7}},
      {QStringLiteral("Tag\u00A03"), DuplicateSuffix{QStringLiteral("Tag"), 3}},
      {QStringLiteral("Baby 118 Wochen alt"), std::nullopt},
      {QStringLiteral("Clip v2"), std::nullopt},
      {QStringLiteral("Clip2"), std::nullopt},
      {QStringLiteral("Clip 00"), std::nullopt},
      {QStringLiteral("Clip 1000"), std::nullopt},
      {QStringLiteral(" 5"), std::nullopt},
      {QStringLiteral("Clip 1 "), std::nullopt},
  };
  for (const Case &testCase : cases) {
    // All cases share one EXPECT_EQ, so the trace is what tells which name failed.
    SCOPED_TRACE(testCase.name.toStdString());
    EXPECT_EQ(parseDuplicateSuffix(testCase.name), testCase.suffix);
  }
}

// The key leaves out the take number, so all takes of one name meet under it. Lower-casing has to
// cover letters beyond ASCII, as Ä becoming ä shows.
TEST(DuplicateSuffix, GroupKeyIgnoresCaseAndSurroundingBlanks) {
  EXPECT_EQ(duplicateGroupKey({QStringLiteral(" Baby Ä "), 1}), QStringLiteral("baby ä"));
}

// Covers each selection together with its fallback when the wanted version is absent, and the
// tie-breaks that keep the choice independent of the order in the group.
TEST(ChooseDuplicateVariant, PicksByTheSelection) {
  struct Case {
    const char *description;
    std::vector<VideoFile> group;
    DuplicateClipSelection selection;
    // Bare file name; the check adds the "/videos/" prefix that video() puts in front.
    QString chosen;
  };
  // Name order here is not a plain character comparison: "A 01.mp4" and "A 1.mov" are both version
  // 1, and comparing characters would put "0" before "1" and pick the mp4. The expected "A 1.mov"
  // fits digits compared by value, leaving "mov" before "mp4" to decide. A take without number
  // ranks last, so it wins when the highest is wanted ("A.mov" over "A 02.mov") but loses a tie on
  // duration to "A 07.mov".
  const std::vector<Case> cases{
      {"first takes version 1 wherever it stands",
       {video(QStringLiteral("A 02.mov")), video(QStringLiteral("A 01.mov"))},
       DuplicateClipSelection::first,
       QStringLiteral("A 01.mov")},
      {"first without version 1 takes the lowest",
       {video(QStringLiteral("A 03.mov")), video(QStringLiteral("A 02.mov"))},
       DuplicateClipSelection::first,
       QStringLiteral("A 02.mov")},
      {"equal versions go by name order",
       {video(QStringLiteral("A 01.mp4")), video(QStringLiteral("A 1.mov"))},
       DuplicateClipSelection::first,
       QStringLiteral("A 1.mov")},
      {"second takes version 2",
       {video(QStringLiteral("A 03.mov")), video(QStringLiteral("A 02.mov")),
        video(QStringLiteral("A 01.mov"))},
       DuplicateClipSelection::second,
       QStringLiteral("A 02.mov")},
      {"second without version 2 takes the lowest",
       {video(QStringLiteral("A 03.mov")), video(QStringLiteral("A 01.mov"))},
       DuplicateClipSelection::second,
       QStringLiteral("A 01.mov")},
      {"third takes version 3",
       {video(QStringLiteral("A 04.mov")), video(QStringLiteral("A 03.mov")),
        video(QStringLiteral("A 01.mov"))},
       DuplicateClipSelection::thirdIfAvailable,
       QStringLiteral("A 03.mov")},
      {"third without version 3 takes the highest",
       {video(QStringLiteral("A 02.mov")), video(QStringLiteral("A 01.mov"))},
       DuplicateClipSelection::thirdIfAvailable,
       QStringLiteral("A 02.mov")},
      {"a take without number ranks after every numbered one",
       {video(QStringLiteral("A.mov")), video(QStringLiteral("A 02.mov"))},
       DuplicateClipSelection::thirdIfAvailable,
       QStringLiteral("A.mov")},
      {"longest takes the greatest duration",
       {video(QStringLiteral("A 01.mov"), 10.0), video(QStringLiteral("A 02.mov"), 10.0),
        video(QStringLiteral("A 03.mov"), 10.5)},
       DuplicateClipSelection::longest,
       QStringLiteral("A 03.mov")},
      {"longest tie goes to the smaller version",
       {video(QStringLiteral("A 02.mov"), 10.0), video(QStringLiteral("A 01.mov"), 10.0)},
       DuplicateClipSelection::longest,
       QStringLiteral("A 01.mov")},
      {"longest tie never goes to a take without number",
       {video(QStringLiteral("A.mov"), 10.0), video(QStringLiteral("A 07.mov"), 10.0)},
       DuplicateClipSelection::longest,
       QStringLiteral("A 07.mov")},
      {"longest tie with equal versions goes by name order",
       {video(QStringLiteral("A 01.mp4"), 10.0), video(QStringLiteral("A 01.mov"), 10.0)},
       DuplicateClipSelection::longest,
       QStringLiteral("A 01.mov")},
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.description);
    EXPECT_EQ(chooseDuplicateVariant(testCase.group, testCase.selection).path,
              QStringLiteral("/videos/") + testCase.chosen);
  }
}

// With longest, the 6.5 second take beats the 4.0 second one. The resulting clip stands for the
// group and lists both takes as variants, the chosen one included.
TEST(SelectDuplicateVariants, ReplacesAGroupByItsChosenTakeCarryingAllTakes) {
  RecordingJobContext context;
  const std::vector<VideoFile> videos{video(QStringLiteral("Baby 118 Wochen alt 01.MOV"), 4.0),
                                      video(QStringLiteral("Baby 118 Wochen alt 02.MOV"), 6.5),
                                      video(QStringLiteral("B.mov"))};

  const std::vector<VideoFile> selected =
      selectDuplicateVariants(context, videos, DuplicateClipSelection::longest);

  // Must be an ASSERT, because the lines below index into selected and would read past its end if
  // the list were shorter.
  ASSERT_EQ(namesOf(selected),
            (QStringList{QStringLiteral("Baby 118 Wochen alt 02.MOV"), QStringLiteral("B.mov")}));
  const VideoFile &clip = selected[0];
  // The merged clip gets an id of its own instead of reusing that of the chosen take.
  EXPECT_NE(clip.id, videos[1].id);
  EXPECT_EQ(clip.duration, 6.5);
  EXPECT_EQ(clip.width, 640);
  ASSERT_EQ(clip.variants.size(), 2u);
  // Variants keep the input order, not the order of preference: take 01 stays first although take
  // 02 was chosen.
  for (std::size_t index = 0; index < 2; ++index) {
    const MiravelClipVariant &variant = clip.variants[index];
    EXPECT_EQ(variant.sourcePath, videos[index].path);
    EXPECT_EQ(variant.displayName, QFileInfo(videos[index].path).fileName());
    EXPECT_EQ(variant.duration, videos[index].duration);
    EXPECT_EQ(variant.height, 480);
    // The age comes from "118 Wochen" in the file name; the trailing take number must not be
    // mistaken for it.
    EXPECT_EQ(variant.ageWeeks, 118);
    EXPECT_FALSE(variant.id.isNull());
  }
  EXPECT_NE(clip.variants[0].id, clip.variants[1].id);
  EXPECT_EQ(selected[1], videos[2]);
  // The filter matches the text anywhere in a message. The colon directly after "Version" leaves
  // out the "Mehrfach-Version erkannt" line, but a line starting with "Keine Mehrfach-Version: "
  // would still pass and break the comparison.
  EXPECT_EQ(context.messages().filter(QStringLiteral("Mehrfach-Version: ")),
            QStringList{QStringLiteral("Mehrfach-Version: baby 118 wochen alt -> Baby 118 Wochen "
                                       "alt 02.MOV (Längste Variante); übersprungen: Baby 118 "
                                       "Wochen alt 01.MOV")});
}

// The three A takes share the key "a" despite different case, different extensions and other clips
// between them. The merged clip takes the place of the group's first member, so "A 01.mp4" moves
// from third position to the front, where "a 02.mov" stood.
TEST(SelectDuplicateVariants, GroupsByKeyWhereverTheMembersStand) {
  RecordingJobContext context;
  const std::vector<VideoFile> videos{
      video(QStringLiteral("a 02.mov")), video(QStringLiteral("B.mov")),
      video(QStringLiteral("A 01.mp4")), video(QStringLiteral("C 01.mov")),
      video(QStringLiteral("A 03.MOV")), video(QStringLiteral("D"))};

  const std::vector<VideoFile> selected =
      selectDuplicateVariants(context, videos, DuplicateClipSelection::first);

  EXPECT_EQ(namesOf(selected), (QStringList{QStringLiteral("A 01.mp4"), QStringLiteral("B.mov"),
                                            QStringLiteral("C 01.mov"), QStringLiteral("D")}));
  EXPECT_EQ(variantNames(selected[0]),
            (QStringList{QStringLiteral("a 02.mov"), QStringLiteral("A 01.mp4"),
                         QStringLiteral("A 03.MOV")}));
  // A number alone makes no group: "C 01.mov" has no partner, so it passes through unchanged and
  // without variants. It sits at index 2 instead of 3 because the A takes before it shrank to one
  // clip.
  EXPECT_TRUE(selected[2].variants.empty());
  EXPECT_EQ(selected[2], videos[3]);
  EXPECT_EQ(context.messages().filter(QStringLiteral("Mehrfach-Version: ")),
            QStringList{QStringLiteral("Mehrfach-Version: a -> A 01.mp4 (Variante 1); "
                                       "übersprungen: a 02.mov, A 03.MOV")});
}

// Two complete groups in one list must each yield one line, in the same order as their clips in
// the result.
TEST(SelectDuplicateVariants, WritesOneLinePerGroupInFilmOrder) {
  RecordingJobContext context;
  const std::vector<VideoFile> videos{
      video(QStringLiteral("A 01.mov")), video(QStringLiteral("A 02.mov")),
      video(QStringLiteral("B 01.mov")), video(QStringLiteral("B 02.mov"))};
  const std::vector<VideoFile> selected =
      selectDuplicateVariants(context, videos, DuplicateClipSelection::second);
  EXPECT_EQ(namesOf(selected),
            (QStringList{QStringLiteral("A 02.mov"), QStringLiteral("B 02.mov")}));
  EXPECT_EQ(context.messages().filter(QStringLiteral("Mehrfach-Version: ")),
            (QStringList{QStringLiteral("Mehrfach-Version: a -> A 02.mov (Variante 2); "
                                        "übersprungen: A 01.mov"),
                         QStringLiteral("Mehrfach-Version: b -> B 02.mov (Variante 2); "
                                        "übersprungen: B 01.mov")}));
}

// List position decides between equal numbers: "A 1.mov" and "A 01.mov" both count as 1, and the
// one standing earlier is returned. An absent number gives std::nullopt.
TEST(DuplicateVariantLookup, FindsTheFirstTakeWithThatNumber) {
  const std::vector<VideoFile> videos{video(QStringLiteral("A 02.mov")),
                                      video(QStringLiteral("A 1.mov")),
                                      video(QStringLiteral("A 01.mov"))};
  EXPECT_EQ(variant(1, videos), videos[1]);
  EXPECT_EQ(variant(2, videos), videos[0]);
  EXPECT_EQ(variant(3, videos), std::nullopt);
}

TEST(SelectDuplicateVariants, TakesMoreThanADayApartAreSeparateClips) {
  // Deletes the folder and its files when destroyed, so it has to live until
  // selectDuplicateVariants has read the file times.
  QTemporaryDir folder;
  // Lies 30 days back so that even the latest offset, 21 days, still falls in the past.
  const QDateTime lesson = QDateTime::currentDateTime().addDays(-30);
  // Creates an empty file whose modification time stands for the recording time. The file must be
  // open before setFileTime can change it. The checks are EXPECT because gtest's ASSERT macros
  // need a function returning void, and this lambda returns a clip.
  const auto recorded = [&](const QString &name, qint64 hoursAfterTheFirst) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.setFileTime(lesson.addSecs(hoursAfterTheFirst * 3600),
                                 QFileDevice::FileModificationTime));
    return VideoFile{QUuid::createUuid(), path, 10.0, 640, 480, {}, {}};
  };
  // The Schwimmkurs files are 7 days, or 168 hours, apart and so exceed the 24 hour limit despite
  // matching names. The Geburtstag files are 23 hours apart and stay just inside it.
  const std::vector<VideoFile> videos{recorded(QStringLiteral("Schwimmkurs 1.mp4"), 0),
                                      recorded(QStringLiteral("Schwimmkurs 2.mp4"), 7 * 24),
                                      recorded(QStringLiteral("Schwimmkurs 3.mp4"), 14 * 24),
                                      recorded(QStringLiteral("Schwimmkurs 4.mp4"), 21 * 24),
                                      recorded(QStringLiteral("Geburtstag 01.mp4"), 0),
                                      recorded(QStringLiteral("Geburtstag 02.mp4"), 23)};
  RecordingJobContext context;

  const std::vector<VideoFile> selected =
      selectDuplicateVariants(context, videos, DuplicateClipSelection::first);

  EXPECT_EQ(namesOf(selected),
            (QStringList{QStringLiteral("Schwimmkurs 1.mp4"), QStringLiteral("Schwimmkurs 2.mp4"),
                         QStringLiteral("Schwimmkurs 3.mp4"), QStringLiteral("Schwimmkurs 4.mp4"),
                         QStringLiteral("Geburtstag 01.mp4")}));
  for (std::size_t index = 0; index < 4; ++index) {
    EXPECT_EQ(selected[index], videos[index]);
  }
  EXPECT_EQ(variantNames(selected[4]), (QStringList{QStringLiteral("Geburtstag 01.mp4"),
                                                    QStringLiteral("Geburtstag 02.mp4")}));
  // Compares the complete log without a filter, so any additional message fails the test. The
  // split group gets a single line naming all its clips; the accepted group gets one line for the
  // detection and, after it, one for the choice.
  EXPECT_EQ(context.messages(),
            (QStringList{
                QStringLiteral("Keine Mehrfach-Version: schwimmkurs (Aufnahmen mehr als 24 "
                               "Stunden auseinander), einzelne Clips: Schwimmkurs 1.mp4, "
                               "Schwimmkurs 2.mp4, Schwimmkurs 3.mp4, Schwimmkurs 4.mp4"),
                QStringLiteral("Mehrfach-Version erkannt: Geburtstag 01.mp4, Geburtstag 02.mp4 "
                               "(gleicher Name bis auf die Endnummer, Aufnahmen innerhalb von 24 "
                               "Stunden)"),
                QStringLiteral("Mehrfach-Version: geburtstag -> Geburtstag 01.mp4 (Variante 1); "
                               "übersprungen: Geburtstag 02.mp4")}));
}
