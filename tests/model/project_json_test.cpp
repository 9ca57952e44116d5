/*
 * Encodes a sample project to JSON text, decodes it again and compares the two, then damages that
 * text in single places to see how decoding reacts. The helpers work in layers: a sample project
 * becomes a JSON object, a change function edits it, and the edited object becomes text for
 * decodeProject. Decoding yields an optional project and fills an error string in German that
 * names the key and the clip or variant. The last tests cover the paths of the files kept beside a
 * film, which are derived from its output path.
 */
#include "model/MiravelProject.h"

#include "settings/QStringPrinter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Failure messages show a project as its file text.
void PrintTo(const MiravelProject &project, std::ostream *stream) {
  *stream << encodeProject(project).toStdString();
}

namespace {

// Written in lower case here, while the encoder is expected to write ids in upper case.
const QUuid firstClipId = QUuid::fromString(QStringLiteral("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"));
const QUuid secondClipId =
    QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-8e9f0a1b2c3d"));

MiravelClipVariant variant(const QString &name, double durationSeconds) {
  MiravelClipVariant variant;
  // A version 5 UUID is computed from the name, so repeated calls give equal variants. With random
  // ids, two calls of sampleProject() would not compare equal.
  variant.id = QUuid::createUuidV5(QUuid(), name);
  variant.sourcePath = "/videos/" + name;
  variant.displayName = name;
  variant.duration = durationSeconds;
  variant.width = 1920;
  variant.height = 1080;
  variant.ageWeeks = 118;
  return variant;
}

// A clip with an age and two takes, and one with neither.
MiravelProject sampleProject() {
  MiravelProject project;
  project.outputFilePath = "/filme/Nelvo_Miravel.mp4";
  project.cacheDirectoryPath = "/filme/Nelvo_Miravel.miravel-cache";
  project.targetWidth = 1920;
  project.targetHeight = 1080;

  MiravelProjectClip withTakes;
  withTakes.id = firstClipId;
  withTakes.index = 1;
  withTakes.sourcePath = "/videos/118 Wochen alt 02.mov";
  withTakes.displayName = "118 Wochen alt 02.mov";
  withTakes.duration = 31.533;
  withTakes.width = 1920;
  withTakes.height = 1080;
  withTakes.ageWeeks = 118;
  // As a double this sum is 0.30000000000000004, not 0.3. The exact comparison after decoding
  // therefore fails if the encoder shortens numbers.
  withTakes.segmentStart = 0.1 + 0.2;
  withTakes.segmentLength = 20;
  withTakes.normalizedClipPath = "/filme/Nelvo_Miravel.miravel-cache/clip_0001.mp4";
  withTakes.needsRender = false;
  withTakes.variants =
      std::vector{variant("118 Wochen alt 01.mov", 12.0), variant("118 Wochen alt 02.mov", 31.533)};

  // No age and no variants are set, so both optionals stay empty and their keys must be missing
  // from the text.
  MiravelProjectClip plain;
  plain.id = secondClipId;
  plain.index = 2;
  plain.sourcePath = "/videos/Urlaub.mp4";
  plain.displayName = "Urlaub.mp4";
  plain.duration = 8;
  plain.width = 720;
  plain.height = 1280;
  plain.segmentStart = 0;
  plain.segmentLength = 8;
  plain.normalizedClipPath = "/filme/Nelvo_Miravel.miravel-cache/clip_0002.mp4";
  plain.needsRender = true;

  project.clips = {withTakes, plain};
  return project;
}

// Starts from the encoder's own output, so a test that damages one key knows that the rest is a
// complete project.
QJsonObject sampleObject() {
  return QJsonDocument::fromJson(encodeProject(sampleProject())).object();
}

QByteArray withChange(const std::function<void(QJsonObject &)> &change) {
  QJsonObject object = sampleObject();
  change(object);
  return QJsonDocument(object).toJson();
}

// Changes one clip (counted from 0) of a project object.
std::function<void(QJsonObject &)> changeClip(int clipPosition,
                                              std::function<void(QJsonObject &)> change) {
  // Qt's JSON arrays and objects are values, and toArray() and toObject() return copies. The
  // edited clip has to be put back into the array and the array into the project, or the change
  // would be lost. Both captures are by value because the returned function outlives this call.
  return [clipPosition, change](QJsonObject &project) {
    QJsonArray clips = project["clips"].toArray();
    QJsonObject clip = clips[clipPosition].toObject();
    change(clip);
    clips[clipPosition] = clip;
    project["clips"] = clips;
  };
}

std::function<void(QJsonObject &)> changeFirstVariant(std::function<void(QJsonObject &)> change) {
  // Wraps the change of a variant in a change of clip 0, the sample clip that has variants, and
  // writes back from the inside out in the same way.
  return changeClip(0, [change](QJsonObject &clip) {
    QJsonArray variants = clip["variants"].toArray();
    QJsonObject first = variants[0].toObject();
    change(first);
    variants[0] = first;
    clip["variants"] = variants;
  });
}

TEST(ProjectJson, RoundTripsExactlyAndLeavesAbsentOptionalsOut) {
  const QByteArray encoded = encodeProject(sampleProject());
  QString error;
  const std::optional<MiravelProject> decoded = decodeProject(encoded, &error);
  ASSERT_TRUE(decoded) << error.toStdString();
  EXPECT_EQ(*decoded, sampleProject());
  EXPECT_FALSE(decoded->clips[1].ageWeeks);
  EXPECT_FALSE(decoded->clips[1].variants);

  const QJsonObject plainClip = sampleObject()["clips"].toArray()[1].toObject();
  EXPECT_FALSE(plainClip.contains("ageWeeks"));
  EXPECT_FALSE(plainClip.contains("variants"));
  // No key or value of the sample contains these letters, so finding them would mean that an empty
  // optional was written as null.
  EXPECT_FALSE(encoded.contains("null"));
}

TEST(ProjectJson, CaptureDatesKeepTheirMomentAndOffsetAndMayBeAbsent) {
  MiravelProject project = sampleProject();
  const QDateTime zoned = QDateTime::fromString("2019-03-12T19:04:55+01:00", Qt::ISODate);
  // Built without a zone, this is local time, so its offset depends on the machine running the
  // test.
  const QDateTime localEvening(QDate(2020, 2, 29), QTime(23, 30));
  project.clips[0].captureDate = zoned;
  (*project.clips[0].variants)[0].captureDate = localEvening;

  const QByteArray encoded = encodeProject(project);
  // The time went in without milliseconds; the text carries them as .000 and keeps the offset
  // instead of converting to UTC.
  EXPECT_TRUE(encoded.contains("\"captureDate\": \"2019-03-12T19:04:55.000+01:00\""));
  QString error;
  const std::optional<MiravelProject> decoded = decodeProject(encoded, &error);
  ASSERT_TRUE(decoded) << error.toStdString();
  EXPECT_EQ(decoded->clips[0].captureDate, zoned);
  // QDateTime's equality compares the moment, so 18:04:55 UTC would have passed the line above.
  // The offset of 3600 seconds, one hour, needs its own check.
  EXPECT_EQ(decoded->clips[0].captureDate->offsetFromUtc(), 3600);
  const QDateTime readEvening = *(*decoded->clips[0].variants)[0].captureDate;
  EXPECT_EQ(readEvening, localEvening);
  EXPECT_EQ(readEvening.date(), QDate(2020, 2, 29)) << "the day stays the day it was written";
  EXPECT_FALSE(decoded->clips[1].captureDate);
  EXPECT_FALSE(sampleObject()["clips"].toArray()[1].toObject().contains("captureDate"));

  // Position 1 in the array is reported as "Clip 2", because the messages count from one.
  QString brokenError;
  EXPECT_FALSE(decodeProject(
      withChange(changeClip(1, [](QJsonObject &c) { c["captureDate"] = "12.03.2019"; })),
      &brokenError));
  EXPECT_EQ(brokenError, "Der Wert von \"captureDate\" in Clip 2 muss ein Datum mit Uhrzeit (ISO "
                         "8601) sein.");
}

TEST(ProjectJson, WritesStableSortedTextWithIntegersAndUpperCaseIds) {
  const QByteArray encoded = encodeProject(sampleProject());
  EXPECT_EQ(encodeProject(sampleProject()), encoded);

  const QStringList topLevelOrder = {"cacheDirectoryPath", "clips", "outputFilePath",
                                     "targetHeight", "targetWidth"};
  // indexOf gives -1 for a key that isn't there, and -1 is not greater than this start value, so a
  // missing first key fails too.
  qsizetype previous = -1;
  for (const QString &key : topLevelOrder) {
    // The line break and exactly four spaces tie the match to the top level of the indented text;
    // keys inside clips are indented further.
    const qsizetype position = encoded.indexOf("\n    \"" + key.toUtf8() + "\":");
    EXPECT_GT(position, previous) << key.toStdString();
    previous = position;
  }
  // The line break directly after the number shows two things: the value has no decimal part, and
  // no comma follows because this key sorts last.
  EXPECT_TRUE(encoded.contains("\"targetWidth\": 1920\n"));
  EXPECT_TRUE(encoded.contains("\"index\": 2,"));
  EXPECT_TRUE(encoded.contains("\"id\": \"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B\""));
}

TEST(ProjectJson, InputFolderIsAnOptionalKey) {
  EXPECT_FALSE(sampleObject().contains("inputFolderPath")) << "files of older versions lack it";
  MiravelProject withFolder = sampleProject();
  withFolder.inputFolderPath = QStringLiteral("/videos");
  const QByteArray encoded = encodeProject(withFolder);
  EXPECT_TRUE(encoded.contains("\"inputFolderPath\": \"/videos\""));
  QString error;
  // Compares an optional with a plain project, so a failed decode counts as unequal and the error
  // text is printed.
  EXPECT_EQ(decodeProject(encoded, &error), withFolder) << error.toStdString();
  const QByteArray wrongType =
      withChange([](QJsonObject &project) { project["inputFolderPath"] = 3; });
  EXPECT_FALSE(decodeProject(wrongType, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("inputFolderPath"))) << error.toStdString();
}

TEST(ProjectJson, ReadsLowerCaseIdsNullOptionalsAndIgnoresUnknownKeys) {
  const QByteArray text = withChange([](QJsonObject &project) {
    project["spaeterHinzugefuegt"] = "neu";
    // changeClip returns a function, which is called at once on the project being edited.
    changeClip(0, [](QJsonObject &clip) {
      clip["id"] = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";
      clip["zusatz"] = 1;
    })(project);
    changeClip(1, [](QJsonObject &clip) {
      // For an optional key, null reads the same as a missing key. A required key with null is an
      // error, as the duration case in the next test shows.
      clip["ageWeeks"] = QJsonValue::Null;
      clip["variants"] = QJsonValue::Null;
    })(project);
  });
  QString error;
  const std::optional<MiravelProject> decoded = decodeProject(text, &error);
  ASSERT_TRUE(decoded) << error.toStdString();
  // Equality with the untouched sample covers all three changes: the lower-case id, the nulls and
  // the extra keys leave no trace in the decoded project.
  EXPECT_EQ(*decoded, sampleProject());
  EXPECT_EQ(encodeProject(*decoded), encodeProject(sampleProject())) << "unknown keys are dropped";
}

TEST(ProjectJson, AnyBrokenRequiredFieldFailsTheWholeFileNamingTheKey) {
  struct BrokenCase {
    std::string name;
    QByteArray text;
    QString expectedError;
  };
  // A missing key is reported as "fehlt", while a key that is present with a wrong value is told
  // which type it must have. Ids are held to a stricter form than QUuid::fromString, which also
  // takes braces. The unfinished text is 11 characters long, so its error position of 11 is the
  // end of the input.
  const std::vector<BrokenCase> cases = {
      {"clip lacks needsRender",
       withChange(changeClip(1, [](QJsonObject &c) { c.remove("needsRender"); })),
       "Der Schlüssel \"needsRender\" fehlt in Clip 2."},
      {"clip lacks id", withChange(changeClip(0, [](QJsonObject &c) { c.remove("id"); })),
       "Der Schlüssel \"id\" fehlt in Clip 1."},
      {"variant lacks sourcePath",
       withChange(changeFirstVariant([](QJsonObject &v) { v.remove("sourcePath"); })),
       "Der Schlüssel \"sourcePath\" fehlt in Variante 1 von Clip 1."},
      {"project lacks clips", withChange([](QJsonObject &p) { p.remove("clips"); }),
       "Der Schlüssel \"clips\" fehlt."},
      {"width as text", withChange([](QJsonObject &p) { p["targetWidth"] = "1920"; }),
       "Der Wert von \"targetWidth\" muss eine ganze Zahl sein."},
      {"index with fraction", withChange(changeClip(1, [](QJsonObject &c) { c["index"] = 2.5; })),
       "Der Wert von \"index\" in Clip 2 muss eine ganze Zahl sein."},
      {"needsRender as text",
       withChange(changeClip(0, [](QJsonObject &c) { c["needsRender"] = "false"; })),
       "Der Wert von \"needsRender\" in Clip 1 muss true oder false sein."},
      {"required key null",
       withChange(changeClip(0, [](QJsonObject &c) { c["duration"] = QJsonValue::Null; })),
       "Der Wert von \"duration\" in Clip 1 muss eine Zahl sein."},
      {"present optional of wrong type",
       withChange(changeFirstVariant([](QJsonObject &v) { v["ageWeeks"] = "118"; })),
       "Der Wert von \"ageWeeks\" in Variante 1 von Clip 1 muss eine ganze Zahl sein."},
      {"variants not a list", withChange(changeClip(0, [](QJsonObject &c) { c["variants"] = 3; })),
       "Der Wert von \"variants\" in Clip 1 muss eine Liste sein."},
      {"id with braces",
       withChange(changeClip(
           0, [](QJsonObject &c) { c["id"] = "{6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B}"; })),
       "Der Wert von \"id\" in Clip 1 muss eine gültige UUID sein."},
      {"id not hexadecimal",
       withChange(
           changeClip(0, [](QJsonObject &c) { c["id"] = "6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4G"; })),
       "Der Wert von \"id\" in Clip 1 muss eine gültige UUID sein."},
      {"clip not an object", withChange([](QJsonObject &p) {
         QJsonArray clips = p["clips"].toArray();
         // The sample has two clips, so the number appended here is the third entry and is
         // reported as clip 3.
         clips.append(7);
         p["clips"] = clips;
       }),
       "Clip 3 ist kein JSON-Objekt."},
      {"top level a list", "[]", "Die Projektdatei enthält kein JSON-Objekt."},
      {"not JSON", "{\"clips\": [",
       "Die Projektdatei ist kein gültiges JSON (Fehler bei Zeichen 11)."},
  };
  for (const BrokenCase &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // A fresh string for each case keeps the message of one case from satisfying the next.
    QString error;
    EXPECT_FALSE(decodeProject(testCase.text, &error));
    EXPECT_EQ(error, testCase.expectedError);
  }
}

TEST(ProjectPaths, ReplaceOnlyTheLastExtensionOfTheFileName) {
  // Dots are looked for in the file name alone, so the one in the folder "/a.b" does not count. A
  // leading dot, as in ".versteckt", starts the name and is not taken for an extension.
  const std::vector<std::pair<QString, QString>> cases = {
      {"/a/Nelvo_Miravel.mp4", "/a/Nelvo_Miravel.miravel-project.json"},
      {"/a/b.c.mp4", "/a/b.c.miravel-project.json"},
      {"/a/film", "/a/film.miravel-project.json"},
      {"/a.b/film", "/a.b/film.miravel-project.json"},
      {"/a/.versteckt", "/a/.versteckt.miravel-project.json"},
  };
  for (const auto &[output, expected] : cases) {
    EXPECT_EQ(projectFilePath(output), expected) << output.toStdString();
  }
  EXPECT_EQ(renderCacheFolderPath("/a/b.c.mp4"), "/a/b.c.miravel-cache");
  EXPECT_EQ(pathWithReplacedExtension("/a/Nelvo_Miravel.mp4", "miravel-report.txt"),
            "/a/Nelvo_Miravel.miravel-report.txt");
}

// An .mp4 film keeps the names every version gave its companions; the other formats keep their
// extension in the name, so that films of one name in two formats never share a cache.
TEST(ProjectPaths, FilmsOfOneNameInOtherFormatsGetCompanionsOfTheirOwn) {
  struct Case {
    QString output;
    QString project;
    QString cache;
    QString report;
  };
  // The extension .mp4 is recognised in either case and dropped, whereas .MOV is kept as spelled.
  // A folder called "a.mp4" has no influence on the film inside it.
  const std::vector<Case> cases = {
      {"/a/film.mp4", "/a/film.miravel-project.json", "/a/film.miravel-cache",
       "/a/film.miravel-report.txt"},
      {"/a/film.MP4", "/a/film.miravel-project.json", "/a/film.miravel-cache",
       "/a/film.miravel-report.txt"},
      {"/a/film.mov", "/a/film.mov.miravel-project.json", "/a/film.mov.miravel-cache",
       "/a/film.mov.miravel-report.txt"},
      {"/a/film.m4v", "/a/film.m4v.miravel-project.json", "/a/film.m4v.miravel-cache",
       "/a/film.m4v.miravel-report.txt"},
      {"/a.mp4/film.MOV", "/a.mp4/film.MOV.miravel-project.json", "/a.mp4/film.MOV.miravel-cache",
       "/a.mp4/film.MOV.miravel-report.txt"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(projectFilePath(c.output), c.project);
    EXPECT_EQ(renderCacheFolderPath(c.output), c.cache);
    EXPECT_EQ(renderReportPath(c.output), c.report);
  }
  // Here the .mov is replaced, not kept, which gives the same cache name that film.mp4 has.
  EXPECT_EQ(earlierOutputCompanionPath("/a/film.mov", "miravel-cache"), "/a/film.miravel-cache");
}

} // namespace
