/*
 * Checks how render settings travel to disk and back, at three levels. The `SettingsStoreTest`
 * cases go through load and save, with `XDG_CONFIG_HOME` pointed at a temporary folder before the
 * test body and put back afterwards. The `PersistedRenderSettings` cases convert between
 * `RenderSettings` and a JSON object in memory, and the last test decodes a file at a chosen path.
 * Most expectations start from `changedSettings()` or a default `RenderSettings`, alter one thing
 * and compare the whole struct. A missing key and a malformed value are kept apart throughout: the
 * first falls back alone, the second rejects the file.
 */
#include "settings/SettingsStore.h"

#include "settings/QStringPrinter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Every test gets its own configuration folder, so the real ~/.config is never read or written.
class SettingsStoreTest : public testing::Test {
protected:
  // The variable has to be redirected before the test body makes its first `SettingsStore` call,
  // because the expected location is built from the temporary folder.
  void SetUp() override {
    ASSERT_TRUE(configFolder.isValid());
    previousConfigHome = qgetenv("XDG_CONFIG_HOME");
    // `qgetenv` returns an empty array both for an unset variable and for one set to nothing, so
    // whether it existed is recorded separately. `TearDown` needs this to choose between restoring
    // and unsetting.
    hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", configFolder.path().toLocal8Bit());
  }

  // The environment belongs to the whole test process, so a value left behind would reach the
  // tests that run after this one.
  void TearDown() override {
    if (hadConfigHome) {
      qputenv("XDG_CONFIG_HOME", previousConfigHome);
    } else {
      qunsetenv("XDG_CONFIG_HOME");
    }
  }

  // Spelled out by hand instead of asking `SettingsStore`, so that the first test can compare the
  // two and the others look at the disk independently of the store.
  QString settingsPath() const { return configFolder.path() + "/Miravel/settings.json"; }
  // Lists the copies set aside by a load, as full paths. The wildcard stands for the date part of
  // the name; a folder that does not exist gives an empty list, so callers can ask before anything
  // was written.
  QStringList unreadableCopies() const {
    QStringList paths;
    const QDir folder(configFolder.path() + "/Miravel");
    for (const QString &name : folder.entryList({"settings.json.unlesbar-*"}, QDir::Files)) {
      paths.append(folder.filePath(name));
    }
    return paths;
  }

  // Replaces the whole file, since opening with `WriteOnly` empties it first. The `QFile` closes
  // when it leaves scope, so the bytes are on disk before the caller loads them. A failing
  // `ASSERT` leaves only this helper; the calling test goes on with the failure recorded.
  void writeSettingsFile(const QByteArray &bytes) const {
    ASSERT_TRUE(QDir().mkpath(configFolder.path() + "/Miravel"));
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  void writeSettingsObject(const QJsonObject &object) const {
    writeSettingsFile(QJsonDocument(object).toJson());
  }

  // A file that cannot be opened gives the same empty array as an empty file, so a comparison with
  // non-empty bytes also proves that the file could be read.
  static QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Removes the folder and its contents when the fixture is destroyed, which happens after
  // `TearDown`; gtest builds a new fixture, and so a new folder, for each test.
  QTemporaryDir configFolder;
  QByteArray previousConfigHome;
  bool hadConfigHome = false;
};

// A value different from the default in every field.
RenderSettings changedSettings() {
  RenderSettings settings;
  settings.inputFolder = QStringLiteral("/home/eltern/Videos/Kind");
  settings.outputFile = QStringLiteral("/home/eltern/Filme/Nelvo_Miravel.mp4");
  settings.ffmpegExecutable = QStringLiteral("/opt/ffmpeg/bin/ffmpeg");
  settings.ffprobeExecutable = QStringLiteral("/opt/ffmpeg/bin/ffprobe");
  settings.renderMode = RenderMode::photoMorphing;
  settings.segmentLength = 12.5;
  settings.targetClipLength = 2.25;
  // This sum is the double 0.30000000000000004 and not 0.3, so a file that stored fewer digits
  // would read back as a different number.
  settings.transitionLength = 0.1 + 0.2;
  settings.fps = 25;
  settings.outputFormat = OutputFormat::keepOriginal;
  settings.sortMode = SortMode::modificationDateAscending;
  settings.duplicateClipSelection = DuplicateClipSelection::thirdIfAvailable;
  settings.photoZoom = true;
  settings.removeAudio = false;
  settings.takeMiddleSegment = false;
  // Negative, so that the sign has to survive the round trip too.
  settings.startOffset = -1.75;
  settings.keepIntermediateClips = true;
  settings.keepRenderCacheForReview = false;
  settings.burnInClipNumbers = true;
  settings.videoEncoder = VideoEncoder::videoToolbox;
  settings.crf = 18;
  settings.hardwareBitrateMbps = 40;
  settings.stabilizationEnabled = true;
  settings.stabilizationMethod = StabilizationMethod::deshake;
  settings.stabilizationStrength = StabilizationStrength::veryStrong;
  settings.stabilizationAnchorEnabled = true;
  settings.stabilizationAnchorX = 0.2;
  settings.stabilizationAnchorY = 0.8;
  settings.stabilizationAnchorSize = 0.5;
  settings.bestSegmentDetectionEnabled = true;
  settings.faceNormalizationEnabled = true;
  settings.targetFaceHeightRatio = 0.31;
  settings.captionMode = CaptionMode::age;
  settings.captionPosition = CaptionPosition::topLeft;
  settings.captionHeightRatio = 0.06;
  // Stored as the text "2019-02-28", which the byte test below looks for.
  settings.birthDate = QDate(2019, 2, 28);
  settings.musicFile = QStringLiteral("/home/eltern/Musik/Wiegenlied.mp3");
  settings.musicVolume = 0.55;
  settings.clipAudioVolume = 0.15;
  return settings;
}

TEST_F(SettingsStoreTest, LivesInTheMiravelFolderOfTheConfigFolderAndIsNotCreatedByAsking) {
  EXPECT_EQ(SettingsStore::settingsFilePath(), settingsPath());
  // Asked after the path lookup, so a folder created as a side effect of the question would show
  // up here.
  EXPECT_FALSE(QDir(configFolder.path() + "/Miravel").exists());
}

// No file at all is an ordinary start: loading gives plain defaults. The `Miravel` folder does not
// exist at that point either, so the save has to create it before it can write the file.
TEST_F(SettingsStoreTest, WithoutAFileLoadsTheDefaultsAndTheFirstSaveCreatesTheFolder) {
  EXPECT_EQ(SettingsStore::load(), RenderSettings{});
  SettingsStore::save(changedSettings());
  EXPECT_TRUE(QFile::exists(settingsPath()));
  EXPECT_EQ(SettingsStore::load(), changedSettings());
}

// Equal settings must give equal bytes, so a save without a change leaves the file's content as it
// was. The layout is checked as well: sorted keys, one to a line.
TEST_F(SettingsStoreTest, SavingTwiceGivesIdenticalSortedIndentedBytes) {
  SettingsStore::save(changedSettings());
  const QByteArray first = readFile(settingsPath());
  SettingsStore::save(changedSettings());
  EXPECT_EQ(readFile(settingsPath()), first);

  const QJsonObject object = QJsonDocument::fromJson(first).object();
  EXPECT_EQ(object.size(), 43);
  // 43 key lines plus the lines of the opening and the closing brace, each ended by a line break,
  // make 45.
  EXPECT_EQ(first.count('\n'), 45) << "one key per line between the braces";
  QStringList keysInFileOrder;
  // Takes the text between the first two quotes of each line. For a line of four blanks and then
  // "crf": 18, the quotes stand at 4 and 8, so `mid(5, 3)` gives crf. The brace lines hold no
  // quote and are passed over.
  for (const QByteArray &line : first.split('\n')) {
    const qsizetype quote = line.indexOf('"');
    if (quote >= 0) {
      keysInFileOrder << QString::fromUtf8(
          line.mid(quote + 1, line.indexOf('"', quote + 1) - quote - 1));
    }
  }
  // The order is read from the raw bytes because a parsed `QJsonObject` hands out its keys sorted,
  // whatever order the file had.
  QStringList sortedKeys = keysInFileOrder;
  sortedKeys.sort();
  EXPECT_EQ(keysInFileOrder, sortedKeys);
  EXPECT_EQ(object.value("renderMode").toString(), QStringLiteral("Foto-Morphing"));
  // The comma belongs to the search text: it rules out 25.0 or 250, which would also begin with
  // 25.
  EXPECT_TRUE(first.contains("\"fps\": 25,")) << "integers are written without a fraction";
  EXPECT_TRUE(first.contains("\"birthDate\": \"2019-02-28\",")) << "a day is written as text";
}

// A dotfile manager keeps the settings as a link into its own folder; saving must not cut it.
TEST_F(SettingsStoreTest, ASettingsFileKeptAsALinkStaysALinkAndItsTargetTakesTheSave) {
  const QString target = configFolder.path() + "/dotfiles/miravel.json";
  ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
  // Creating a link does not create the folder it lies in, so this folder has to exist before
  // `QFile::link` runs.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsPath()).path()));
  // The temporary `QFile` closes at once and leaves an empty target, so the render mode read from
  // it at the end can only come from the save.
  ASSERT_TRUE(QFile(target).open(QIODevice::WriteOnly));
  ASSERT_TRUE(QFile::link(target, settingsPath()));

  SettingsStore::save(changedSettings());

  // A rename onto the link's own path would put a plain file in its place; the link would be gone
  // and the target would still be empty.
  EXPECT_TRUE(QFileInfo(settingsPath()).isSymLink());
  EXPECT_EQ(QFileInfo(settingsPath()).symLinkTarget(), target);
  EXPECT_EQ(QJsonDocument::fromJson(readFile(target)).object().value("renderMode").toString(),
            QStringLiteral("Foto-Morphing"));
}

// The first save writes all 43 keys, so the second one has to drop keys that are already in the
// file and not merely leave them unwritten. Six values are unset by default, and 43 - 6 = 37 keys
// remain.
TEST_F(SettingsStoreTest, ResetToDefaultsWritesNoPathKeys) {
  SettingsStore::save(changedSettings());
  SettingsStore::save(RenderSettings{});
  const QJsonObject object = QJsonDocument::fromJson(readFile(settingsPath())).object();
  EXPECT_EQ(object.size(), 37);
  for (const char *key : {"inputFolderPath", "outputFilePath", "ffmpegExecutablePath",
                          "ffprobeExecutablePath", "birthDate", "musicFile"}) {
    EXPECT_FALSE(object.contains(key)) << key;
  }
  // The absent keys must read back as unset values, so the shorter file still equals a default
  // struct.
  EXPECT_EQ(SettingsStore::load(), RenderSettings{});
}

TEST_F(SettingsStoreTest, TheDefaultEncoderIsLibx264AndAStoredHardwareChoiceStays) {
  SettingsStore::save(RenderSettings{});
  EXPECT_EQ(QJsonDocument::fromJson(readFile(settingsPath())).object().value("videoEncoder"),
            QStringLiteral("CPU: libx264"));

  // Builds the object in memory and changes one key, so the file is valid apart from the choice
  // under test.
  QJsonObject object = persistedSettingsObject(RenderSettings{});
  object["videoEncoder"] = QStringLiteral("Hardware: VideoToolbox H.264");
  writeSettingsObject(object);
  // Loading takes the stored encoder as it is and does not turn it back into the default.
  EXPECT_EQ(SettingsStore::load().videoEncoder, VideoEncoder::videoToolbox);
}

// Removes 13 keys and expects a fallback for each of them, while the remaining keys keep their
// changed values. For the encoding preset that fallback is not the default of a fresh struct.
TEST_F(SettingsStoreTest, AnOlderFileWithoutTheOptionalKeysKeepsItsStoredValues) {
  QJsonObject object = persistedSettingsObject(changedSettings());
  for (const char *key :
       {"renderMode", "duplicateClipSelection", "keepRenderCacheForReview", "burnInClipNumbers",
        "bestSegmentDetectionEnabled", "captionMode", "captionPosition", "captionHeightRatio",
        "birthDate", "musicFile", "musicVolume", "clipAudioVolume", "encodingPreset"}) {
    object.remove(key);
  }
  // Puts one of the removed keys back as null. For an optional key null counts like an absent key;
  // for a required one such as removeAudio it makes the file unusable, as a later test shows.
  object.insert("duplicateClipSelection", QJsonValue::Null);
  writeSettingsObject(object);

  // Starts from the stored values and resets just the 13 removed keys, so a key wrongly reset by
  // the load would break the comparison.
  RenderSettings expected = changedSettings();
  expected.renderMode = RenderMode::videoMiravel;
  expected.duplicateClipSelection = DuplicateClipSelection::first;
  expected.keepRenderCacheForReview = true;
  expected.burnInClipNumbers = false;
  expected.bestSegmentDetectionEnabled = false;
  const RenderSettings defaults;
  expected.captionMode = defaults.captionMode;
  expected.captionPosition = defaults.captionPosition;
  expected.captionHeightRatio = defaults.captionHeightRatio;
  expected.birthDate.reset();
  expected.musicFile.reset();
  expected.musicVolume = defaults.musicVolume;
  expected.clipAudioVolume = defaults.clipAudioVolume;
  // Fresh settings encode faster; a file from before the choice keeps the slowest preset, the one
  // its clips were made with.
  EXPECT_EQ(defaults.encodingPreset, EncodingPreset::balanced);
  expected.encodingPreset = EncodingPreset::small;
  EXPECT_EQ(SettingsStore::load(), expected);
}

// One absent key does not make a file unreadable: crf falls back from 18 to its default, the other
// values stay, and the user gets neither a notice nor a copy.
TEST_F(SettingsStoreTest, AFileWithoutAKeyKeepsTheOthersAndIsNotCopiedAside) {
  QJsonObject object = persistedSettingsObject(changedSettings());
  object.remove("crf");
  writeSettingsFile(QJsonDocument(object).toJson());
  RenderSettings expected = changedSettings();
  expected.crf = RenderSettings{}.crf;
  QString notice;
  EXPECT_EQ(SettingsStore::load(&notice), expected);
  EXPECT_TRUE(notice.isEmpty());
  EXPECT_TRUE(unreadableCopies().isEmpty());
}

// One malformed value costs the whole file. Nothing is taken over from the valid keys, because a
// half-applied mixture of stored and default values would be hard to notice.
TEST_F(SettingsStoreTest, AnUnusableFileLoadsAsTheCompleteDefaultsAndIsKeptAside) {
  // `breakIt` changes a valid object in place, so each case differs from a readable file by a
  // single value.
  struct BrokenFile {
    std::string name;
    std::function<void(QJsonObject &)> breakIt;
  };
  const std::vector<BrokenFile> cases = {
      {"sort mode no raw value", [](QJsonObject &o) { o["sortMode"] = "Dateiname"; }},
      {"present optional with bad raw value", [](QJsonObject &o) { o["renderMode"] = "Foto"; }},
      {"integer with fraction", [](QJsonObject &o) { o["fps"] = 20.5; }},
      {"number as text", [](QJsonObject &o) { o["segmentLength"] = "20"; }},
      {"required key null", [](QJsonObject &o) { o["removeAudio"] = QJsonValue::Null; }},
      {"path of wrong type", [](QJsonObject &o) { o["inputFolderPath"] = 3; }},
      {"birth date in another form", [](QJsonObject &o) { o["birthDate"] = "28.02.2019"; }},
      {"birth date that is no day", [](QJsonObject &o) { o["birthDate"] = "2019-02-30"; }},
      {"caption mode in lower case", [](QJsonObject &o) { o["captionMode"] = "alter"; }},
  };
  for (const BrokenFile &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // Starts from changed values, not defaults; otherwise a load that kept the valid keys would
    // give the same result as one that dropped them.
    QJsonObject object = persistedSettingsObject(changedSettings());
    testCase.breakIt(object);
    const QByteArray bytes = QJsonDocument(object).toJson();
    writeSettingsFile(bytes);
    EXPECT_EQ(SettingsStore::load(), RenderSettings{});
    EXPECT_EQ(readFile(settingsPath()), bytes) << "loading leaves the file in place";
    const QStringList copies = unreadableCopies();
    ASSERT_EQ(copies.size(), 1) << "one dated copy beside the file";
    EXPECT_EQ(readFile(copies.first()), bytes);
    // Clears the copy before the next round. Otherwise the next case would count two copies, or
    // could find this one under the same dated name and take it for its own.
    QDir(configFolder.path() + "/Miravel").remove(QFileInfo(copies.first()).fileName());
  }
}

TEST_F(SettingsStoreTest, AnUnreadableFileIsKeptAsADatedCopyAndSaidOnce) {
  // The object is never closed, so this text fails while being parsed, before any key is looked
  // at.
  writeSettingsFile("{\"fps\": 30,");
  QString notice;
  EXPECT_EQ(SettingsStore::load(&notice), RenderSettings{});
  const QStringList copies = unreadableCopies();
  ASSERT_EQ(copies.size(), 1);
  // The copy's name is the file's name, the fixed suffix, a date, a T and four digits, such as
  // settings.json.unlesbar-2024-01-15T0930. The `$` refuses anything after that.
  static const QRegularExpression dated(
      QStringLiteral("/settings\\.json\\.unlesbar-\\d{4}-\\d{2}-\\d{2}T\\d{4}$"));
  EXPECT_TRUE(dated.match(copies.first()).hasMatch()) << copies.first().toStdString();
  EXPECT_EQ(readFile(copies.first()), QByteArray("{\"fps\": 30,"));
  // Compared as a whole, because the user needs both paths: that of the file that was not readable
  // and that of the copy holding the old content.
  EXPECT_EQ(notice, "Die Einstellungsdatei \"" + settingsPath() +
                        "\" war nicht lesbar; sie liegt als \"" + copies.first() +
                        "\" daneben, es gelten die Vorgaben.");
  // The window saves over the file afterwards; the copy stays as it was.
  SettingsStore::save(changedSettings());
  EXPECT_EQ(readFile(copies.first()), QByteArray("{\"fps\": 30,"));
}

// Three ways to hold no settings object: JSON that breaks off, valid JSON whose top level is an
// array, and no bytes at all. Each write replaces the previous content.
TEST_F(SettingsStoreTest, TextThatIsNoSettingsObjectLoadsAsDefaults) {
  for (const QByteArray &bytes : {QByteArray("{\"fps\": 30,"), QByteArray("[]"), QByteArray()}) {
    writeSettingsFile(bytes);
    EXPECT_EQ(SettingsStore::load(), RenderSettings{}) << bytes.toStdString();
  }
}

TEST_F(SettingsStoreTest, AFailingSaveLeavesWhatIsThereAndReportsNothing) {
  // A folder where the file should be cannot be replaced by the atomic rename.
  ASSERT_TRUE(QDir().mkpath(settingsPath()));
  // A file inside makes the folder non-empty, so it cannot be removed as an empty one to make room
  // for the settings.
  QFile marker(settingsPath() + "/inhalt.txt");
  ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
  marker.close();
  // An exception thrown here would fail the test, so the save has to swallow its own failure. The
  // marker then shows that the folder was left alone.
  SettingsStore::save(changedSettings());
  EXPECT_TRUE(QFile::exists(settingsPath() + "/inhalt.txt"));
  EXPECT_EQ(SettingsStore::load(), RenderSettings{});
}

// Here the path leads to a folder, so there are no bytes to keep. Defaults apply as for broken
// JSON, but no copy is made.
TEST_F(SettingsStoreTest, AnUnreadableFileIsNotCopiedAside) {
  ASSERT_TRUE(QDir().mkpath(settingsPath()));
  EXPECT_EQ(SettingsStore::load(), RenderSettings{});
  EXPECT_TRUE(unreadableCopies().isEmpty());
}

TEST(PersistedRenderSettings, StoresAbsolutePathsAndReadsOnlyWholeNumbersAsIntegers) {
  RenderSettings settings;
  // Relative and with a detour: the stored path is joined to the current folder, and "Videos/.."
  // is folded away. A relative path would mean another folder after a start from elsewhere.
  settings.inputFolder = QStringLiteral("Videos/../Videos/Kind");
  const QJsonObject object = persistedSettingsObject(settings);
  EXPECT_EQ(object.value("inputFolderPath").toString(), QDir::current().filePath("Videos/Kind"));

  QJsonObject wholeAsDouble = persistedSettingsObject(RenderSettings{});
  // JSON has a single number type, so what counts is whether the value is whole: 24.0 is accepted
  // as 24, while 20.5 is refused in the tests for broken values.
  wholeAsDouble["fps"] = 24.0;
  QString error;
  const std::optional<RenderSettings> decoded = settingsFromPersistedObject(wholeAsDouble, &error);
  ASSERT_TRUE(decoded) << error.toStdString();
  EXPECT_EQ(decoded->fps, 24);

  // An unknown key is ignored and does not reject the file, so settings with additional keys stay
  // readable.
  QJsonObject extraKey = persistedSettingsObject(RenderSettings{});
  extraKey["spaeterHinzugefuegt"] = true;
  // Compares an optional with a plain value; an empty optional never equals one, so this also
  // proves that decoding succeeded.
  EXPECT_EQ(settingsFromPersistedObject(extraKey, &error), RenderSettings{});
}

TEST(PersistedRenderSettings, MissingKeysTakeTheirDefaultAndAreNamed) {
  const QJsonObject partial{{"fps", 24}, {"outputFilePath", "/tmp/film.mp4"}};
  QString error;
  RenderSettings expected;
  expected.fps = 24;
  expected.outputFile = QStringLiteral("/tmp/film.mp4");
  // Settings stored before photos could join the film go on without them, those of a version
  // before the face lock keep the static crop they rendered with, while fresh settings follow the
  // face, and they keep the encoding they were made with.
  expected.includePhotos = false;
  // Pins the default, so that the assignment below really changes something and the test does not
  // pass by accident.
  EXPECT_TRUE(expected.faceTracking);
  expected.faceTracking = false;
  expected.encodingPreset = EncodingPreset::small;
  EXPECT_EQ(settingsFromPersistedObject(partial, &error), expected) << error.toStdString();
  const QStringList defaulted = defaultedSettingsKeys(partial);
  EXPECT_TRUE(defaulted.contains("crf"));
  EXPECT_TRUE(defaulted.contains("captionMode"));
  EXPECT_FALSE(defaulted.contains("fps"));
  EXPECT_FALSE(defaulted.contains("inputFolderPath")) << "no folder is no default to name";
  // The default object lacks the six keys of unset values, yet nothing is listed: an unset path or
  // date is a state of its own and not a fallback to report.
  EXPECT_TRUE(defaultedSettingsKeys(persistedSettingsObject(RenderSettings{})).isEmpty());
}

// The messages are compared word for word, because they tell the user which key to correct. For a
// choice the message also lists the permitted texts, and a lower-case spelling is not among them.
TEST(PersistedRenderSettings, StrictReadingNamesTheKeyAndTheProblem) {
  struct StrictCase {
    std::string name;
    std::function<void(QJsonObject &)> breakIt;
    QString expectedError;
  };
  const std::vector<StrictCase> cases = {
      {"fraction", [](QJsonObject &o) { o["fps"] = 20.5; },
       "Der Wert von \"fps\" muss eine ganze Zahl sein."},
      {"text for a number", [](QJsonObject &o) { o["startOffset"] = "0"; },
       "Der Wert von \"startOffset\" muss eine Zahl sein."},
      {"number for a boolean", [](QJsonObject &o) { o["removeAudio"] = 1; },
       "Der Wert von \"removeAudio\" muss true oder false sein."},
      {"number for a path", [](QJsonObject &o) { o["outputFilePath"] = 1; },
       "Der Wert von \"outputFilePath\" muss ein Text sein."},
      {"lower-case raw value", [](QJsonObject &o) { o["stabilizationStrength"] = "mittel"; },
       "Der Wert \"mittel\" von \"stabilizationStrength\" ist keine gültige Auswahl; erlaubt "
       "sind: \"Leicht\", \"Mittel\", \"Stark\", \"Sehr stark\"."},
  };
  for (const StrictCase &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    QJsonObject object = persistedSettingsObject(RenderSettings{});
    testCase.breakIt(object);
    // Declared inside the loop, so that a message from the previous case cannot satisfy this one.
    QString error;
    EXPECT_FALSE(settingsFromPersistedObject(object, &error));
    EXPECT_EQ(error, testCase.expectedError);
  }
}

// Takes one path through its possible states in turn: absent, broken JSON, wrong type, empty
// object, complete settings. A folder in place of the file is checked in between. The first check
// relies on the file not having been created yet.
TEST(DecodeSettingsFile, NamesTheFileAndTheReason) {
  QTemporaryDir folder;
  const QString path = folder.filePath("einstellungen.json");
  QString error;
  EXPECT_FALSE(decodeSettingsFile(path, &error));
  EXPECT_EQ(error, "Die Einstellungsdatei \"" + path + "\" existiert nicht.");

  EXPECT_FALSE(decodeSettingsFile(folder.path(), &error));
  EXPECT_EQ(error, "\"" + folder.path() + "\" ist ein Ordner und keine Einstellungsdatei.");

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{\"fps\": ");
  // Closing writes the buffered bytes out. `decodeSettingsFile` opens the path itself and could
  // otherwise see an empty or partial file.
  file.close();
  EXPECT_FALSE(decodeSettingsFile(path, &error));
  // Only the beginning is fixed; whatever follows it, such as the parser's reason, is left open.
  EXPECT_TRUE(error.startsWith("Die Einstellungsdatei \"" + path + "\" ist kein gültiges JSON"))
      << error.toStdString();

  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("{\"fps\": \"30\"}");
  file.close();
  EXPECT_FALSE(decodeSettingsFile(path, &error));
  // Wraps the sentence of the strict key check in one that names the file, so the same wording
  // serves both levels.
  EXPECT_EQ(error, "Die Einstellungsdatei \"" + path +
                       "\" ist ungültig: Der Wert von \"fps\" muss eine ganze Zahl sein.");

  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // An empty object is a valid file in which everything is absent, unlike a file without any
  // bytes.
  file.write("{}");
  file.close();
  const std::optional<SettingsFileReading> empty = decodeSettingsFile(path, &error);
  ASSERT_TRUE(empty) << error.toStdString();
  // These three fall back to values other than those of a fresh struct, so an empty object does
  // not equal `RenderSettings{}`, whereas loading without a file does.
  RenderSettings storedWithoutKeys;
  storedWithoutKeys.includePhotos = false;
  storedWithoutKeys.faceTracking = false;
  storedWithoutKeys.encodingPreset = EncodingPreset::small;
  EXPECT_EQ(empty->settings, storedWithoutKeys);
  EXPECT_EQ(empty->defaultedKeys, defaultedSettingsKeys(QJsonObject{}));

  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(QJsonDocument(persistedSettingsObject(changedSettings())).toJson());
  file.close();
  const std::optional<SettingsFileReading> full = decodeSettingsFile(path, &error);
  ASSERT_TRUE(full) << error.toStdString();
  EXPECT_EQ(full->settings, changedSettings());
  // A stored value is never reported as defaulted, even where it happens to equal the default:
  // `changedSettings()` leaves `encodingPreset` untouched.
  EXPECT_TRUE(full->defaultedKeys.isEmpty());
}

} // namespace
