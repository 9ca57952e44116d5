/*
 * Checks the rules for render settings, the choice of output size and the raw texts of the enums,
 * all in memory. The validation table changes one usable value per case and compares the complete
 * message, where no message means that the settings are valid. Because validation stops at the
 * first broken rule, cases that break several rules at once fix the order of the checks. The size
 * table and the raw value tests call their functions directly and share no state with it.
 */
#include "settings/RenderSettings.h"

#include "settings/QStringPrinter.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace {

// These are the complete texts shown to the user, compared character by character, so a change of
// wording in the validation has to be repeated here.
const QString inputMissing = QStringLiteral("Bitte wähle einen Input-Ordner aus.");
const QString outputMissing = QStringLiteral("Bitte wähle eine Output-Datei aus.");
const QString segmentLength = QStringLiteral("Die Ausschnittlänge muss größer als 0 sein.");
const QString clipLength = QStringLiteral("Die Ziellänge pro Clip muss größer als 0 sein.");
const QString negativeTransition = QStringLiteral("Die Übergangslänge darf nicht negativ sein.");
const QString fps = QStringLiteral("FPS muss größer als 0 sein.");
const QString crf = QStringLiteral("CRF muss zwischen 0 und 51 liegen.");
const QString bitrate = QStringLiteral("Die Hardware-Bitrate muss größer als 0 sein.");
const QString faceHeight =
    QStringLiteral("Die Ziel-Gesichtshöhe muss zwischen 0 und 100 Prozent liegen.");
const QString transitionTooLong =
    QStringLiteral("Die Übergangslänge muss kleiner als die Ziellänge pro Clip sein.");
const QString captionHeight =
    QStringLiteral("Die Schrifthöhe der Beschriftung muss zwischen 2 und 10 Prozent liegen.");
const QString musicVolume =
    QStringLiteral("Die Musiklautstärke muss zwischen 0 und 100 Prozent liegen.");
const QString clipAudioVolume =
    QStringLiteral("Die Lautstärke des Clip-Tons muss zwischen 0 und 100 Prozent liegen.");

// Comparisons such as NaN <= 0 and NaN > 0 are both false. A rule written as "reject when value <=
// 0" would let NaN through, so the NaN cases require rules that accept a value only when it is
// proved to be in range.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Both paths are set because their rules come first, and without them no case could reach the
// rules about numbers. The other fields keep their defaults, which the "usable" case requires to
// be valid.
RenderSettings usableSettings() {
  RenderSettings settings;
  settings.inputFolder = QStringLiteral("/videos");
  settings.outputFile = QStringLiteral("/out/film.mp4");
  return settings;
}

// `change` is applied to a fresh usableSettings(), so no case sees the changes of another. An
// empty expectedMessage means that validation must find nothing wrong.
struct ValidationCase {
  std::string name;
  std::function<void(RenderSettings &)> change;
  std::optional<QString> expectedMessage;
};

TEST(Validation, ChecksTheRulesInOrderAndStopsAtTheFirstBrokenOne) {
  const std::vector<ValidationCase> cases = {
      {"usable", [](RenderSettings &) {}, std::nullopt},
      {"no input folder", [](RenderSettings &s) { s.inputFolder.reset(); }, inputMissing},
      {"no paths at all: input reported first",
       [](RenderSettings &s) {
         s.inputFolder.reset();
         s.outputFile.reset();
       },
       inputMissing},
      {"no output file", [](RenderSettings &s) { s.outputFile.reset(); }, outputMissing},
      {"no output and broken numbers: output first",
       [](RenderSettings &s) {
         // Three rules are broken at once, and only the missing output file may be reported, which
         // places the path rules before those for numbers.
         s.outputFile.reset();
         s.segmentLength = 0;
         s.crf = 99;
       },
       outputMissing},
      {"segment 0", [](RenderSettings &s) { s.segmentLength = 0; }, segmentLength},
      {"segment NaN", [](RenderSettings &s) { s.segmentLength = notANumber; }, segmentLength},
      {"segment before clip length",
       [](RenderSettings &s) {
         // A length of -1 and a clip length of 0 are both invalid, so the message shows which of
         // the two rules is checked first.
         s.segmentLength = -1;
         s.targetClipLength = 0;
       },
       segmentLength},
      {"clip length 0", [](RenderSettings &s) { s.targetClipLength = 0; }, clipLength},
      {"clip length NaN", [](RenderSettings &s) { s.targetClipLength = notANumber; }, clipLength},
      {"transition 0 joins plainly", [](RenderSettings &s) { s.transitionLength = 0; },
       std::nullopt},
      {"transition negative", [](RenderSettings &s) { s.transitionLength = -0.1; },
       negativeTransition},
      {"transition NaN fails its own rule, not the last one",
       [](RenderSettings &s) { s.transitionLength = notANumber; }, negativeTransition},
      {"fps 0", [](RenderSettings &s) { s.fps = 0; }, fps},
      {"fps 1", [](RenderSettings &s) { s.fps = 1; }, std::nullopt},
      {"crf 0", [](RenderSettings &s) { s.crf = 0; }, std::nullopt},
      {"crf 51", [](RenderSettings &s) { s.crf = 51; }, std::nullopt},
      {"crf -1", [](RenderSettings &s) { s.crf = -1; }, crf},
      {"crf 52 with the hardware encoder",
       [](RenderSettings &s) {
         // The CRF range from 0 to 51 holds even when the hardware encoder is selected, so 52 is
         // refused here too.
         s.videoEncoder = VideoEncoder::videoToolbox;
         s.crf = 52;
       },
       crf},
      {"bitrate 0 with libx264",
       [](RenderSettings &s) {
         // The reverse also holds: a hardware bitrate of 0 is refused although libx264 is the
         // chosen encoder.
         s.videoEncoder = VideoEncoder::x264;
         s.hardwareBitrateMbps = 0;
       },
       bitrate},
      {"bitrate 1", [](RenderSettings &s) { s.hardwareBitrateMbps = 1; }, std::nullopt},
      {"face height 0 without face normalisation",
       [](RenderSettings &s) {
         // The ratio is checked even with face normalisation switched off. Both ends are excluded:
         // 0 and 1 fail, while 0.01 and 0.99 pass.
         s.faceNormalizationEnabled = false;
         s.targetFaceHeightRatio = 0;
       },
       faceHeight},
      {"face height 1", [](RenderSettings &s) { s.targetFaceHeightRatio = 1; }, faceHeight},
      {"face height NaN", [](RenderSettings &s) { s.targetFaceHeightRatio = notANumber; },
       faceHeight},
      {"face height 0.01", [](RenderSettings &s) { s.targetFaceHeightRatio = 0.01; }, std::nullopt},
      {"face height 0.99", [](RenderSettings &s) { s.targetFaceHeightRatio = 0.99; }, std::nullopt},
      {"transition equal to clip length",
       [](RenderSettings &s) {
         // Equal lengths are refused because the transition must be strictly shorter than the
         // clip. 3.0 against 3.0 fails, and 2.9 against 3.0 passes in the next case.
         s.transitionLength = 3.0;
         s.targetClipLength = 3.0;
       },
       transitionTooLong},
      {"transition just below clip length",
       [](RenderSettings &s) {
         s.transitionLength = 2.9;
         s.targetClipLength = 3.0;
       },
       std::nullopt},
      {"rules also apply in photo mode",
       [](RenderSettings &s) {
         s.renderMode = RenderMode::photoMorphing;
         // Only the transition is set, so the comparison uses the default clip length, which has
         // to be 5 or less for this message to appear.
         s.transitionLength = 5;
       },
       transitionTooLong},
      {"caption height 2 %", [](RenderSettings &s) { s.captionHeightRatio = 0.02; }, std::nullopt},
      {"caption height 10 %", [](RenderSettings &s) { s.captionHeightRatio = 0.1; }, std::nullopt},
      {"caption height below 2 %, even without captions",
       [](RenderSettings &s) { s.captionHeightRatio = 0.019; }, captionHeight},
      {"caption height NaN", [](RenderSettings &s) { s.captionHeightRatio = notANumber; },
       captionHeight},
      {"music volume silent and full",
       [](RenderSettings &s) {
         // Both ends of the volume range are allowed, unlike those of the face height: 0 is
         // silence and 1 is full level. One case covers both fields, as neither may raise a
         // message.
         s.musicVolume = 0;
         s.clipAudioVolume = 1;
       },
       std::nullopt},
      {"music volume above 1", [](RenderSettings &s) { s.musicVolume = 1.01; }, musicVolume},
      {"clip sound level negative", [](RenderSettings &s) { s.clipAudioVolume = -0.1; },
       clipAudioVolume},
  };
  for (const ValidationCase &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    RenderSettings settings = usableSettings();
    testCase.change(settings);
    EXPECT_EQ(validationMessage(settings), testCase.expectedMessage);
  }
}

// The defaults contain no paths, so a fresh start leads to the request for an input folder and not
// to a complaint about a number.
TEST(Validation, DefaultSettingsAskForTheInputFolder) {
  EXPECT_EQ(validationMessage(RenderSettings{}), inputMissing);
}

TEST(TargetDimensions, FollowsTheOutputFormatAndRenderMode) {
  struct DimensionCase {
    OutputFormat format;
    RenderMode mode;
    VideoDimensions firstSource;
    VideoDimensions expected;
  };
  // Both sides are odd, so keepOriginal has to round each down to an even number: 1919 becomes
  // 1918 and 1081 becomes 1080. The smallest result per side is 2, which is why {0, 3} gives {2,
  // 2}. Fixed formats ignore the source, and in photo mode keepOriginal gives 1920 x 1080 whatever
  // the source size.
  const VideoDimensions odd{1919, 1081};
  const std::vector<DimensionCase> cases = {
      {OutputFormat::landscape1920x1080, RenderMode::videoMiravel, odd, {1920, 1080}},
      {OutputFormat::portrait1080x1920, RenderMode::videoMiravel, odd, {1080, 1920}},
      {OutputFormat::portrait1080x1920, RenderMode::photoMorphing, odd, {1080, 1920}},
      {OutputFormat::keepOriginal, RenderMode::videoMiravel, odd, {1918, 1080}},
      {OutputFormat::keepOriginal, RenderMode::videoMiravel, {640, 480}, {640, 480}},
      {OutputFormat::keepOriginal, RenderMode::videoMiravel, {1, 1}, {2, 2}},
      {OutputFormat::keepOriginal, RenderMode::videoMiravel, {0, 3}, {2, 2}},
      {OutputFormat::keepOriginal, RenderMode::photoMorphing, {640, 480}, {1920, 1080}},
  };
  for (const DimensionCase &testCase : cases) {
    // Format, mode and source width together are different for each row, so the trace is enough to
    // find the failing one.
    SCOPED_TRACE(rawValue(testCase.format).toStdString() + " / " +
                 rawValue(testCase.mode).toStdString() + " / " +
                 std::to_string(testCase.firstSource.width));
    EXPECT_EQ(targetDimensions(testCase.format, testCase.mode, testCase.firstSource),
              testCase.expected);
  }
}

// Turns each case into its text and back. If two cases shared one text, the lookup could return
// only one of them and the other would fail, so this also proves that the texts are unique within
// an enum.
template <typename Enum> void expectEveryRawValueNamesItsCase() {
  for (const Enum value : allCases<Enum>()) {
    EXPECT_EQ(fromRawValue<Enum>(rawValue(value)), value) << rawValue(value).toStdString();
  }
}

TEST(RawValues, EveryCaseIsFoundByItsOwnRawValue) {
  expectEveryRawValueNamesItsCase<RenderMode>();
  expectEveryRawValueNamesItsCase<OutputFormat>();
  expectEveryRawValueNamesItsCase<SortMode>();
  expectEveryRawValueNamesItsCase<DuplicateClipSelection>();
  expectEveryRawValueNamesItsCase<VideoEncoder>();
  expectEveryRawValueNamesItsCase<StabilizationMethod>();
  expectEveryRawValueNamesItsCase<StabilizationStrength>();
}

// Saved files hold these texts, so the lookup may not forgive a different case, a trailing space
// or a missing umlaut. The last check uses the correct "Ä", which shows that the refusal of
// "Anderungsdatum" comes from that letter alone.
TEST(RawValues, OnlyTheExactWholeStringMatches) {
  EXPECT_FALSE(fromRawValue<DuplicateClipSelection>(QStringLiteral("Variante 3")));
  EXPECT_FALSE(fromRawValue<StabilizationStrength>(QStringLiteral("mittel")));
  EXPECT_FALSE(fromRawValue<StabilizationStrength>(QStringLiteral("Mittel ")));
  EXPECT_FALSE(fromRawValue<SortMode>(QStringLiteral("Anderungsdatum aufsteigend")));
  EXPECT_FALSE(fromRawValue<RenderMode>(QString()));
  EXPECT_EQ(fromRawValue<SortMode>(QStringLiteral("Änderungsdatum aufsteigend")),
            SortMode::modificationDateAscending);
}

} // namespace
