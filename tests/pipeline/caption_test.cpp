/*
 * Covers captions from their wording to their effect on cached clips. The first tests fix the
 * German text for ages and dates and how captionFor picks between them; the next compares the
 * drawtext filter string literally. The last one checks when caption settings change the result of
 * clipShapingSettings, and so which changes make clips count as different.
 */
#include "model/ClipShapingSettings.h"
#include "pipeline/CaptionFilter.h"
#include "pipeline/CaptionText.h"

#include "settings/QStringPrinter.h"

#include <gtest/gtest.h>

#include <string>

// Lets gtest print the text of an optional in failure messages, with "(none)" for an empty one.
void PrintTo(const std::optional<QString> &text, std::ostream *stream) {
  if (text) {
    PrintTo(*text, stream);
  } else {
    *stream << "(none)";
  }
}

// The unit grows with the age: days below a week, weeks until the first full month, months until
// the first full year, then years with any remaining months.
TEST(CaptionText, AgesInGermanFromDaysToYears) {
  const QDate born(2019, 1, 31);
  // 27 February is 27 days after the birth, so three full weeks, while a day later the first month
  // is complete. 30 January 2022 is one day short of three years, hence two years and 11 months.
  // On 1 February 2023 no full month is left over, so the months are dropped. A day before the
  // birth has no age.
  const std::vector<std::pair<QDate, std::optional<QString>>> cases{
      {born, QStringLiteral("0 Tage")},
      {born.addDays(1), QStringLiteral("1 Tag")},
      {born.addDays(6), QStringLiteral("6 Tage")},
      {born.addDays(7), QStringLiteral("1 Woche")},
      {born.addDays(21), QStringLiteral("3 Wochen")},
      // The 31st is reached at the end of a shorter month.
      {QDate(2019, 2, 27), QStringLiteral("3 Wochen")},
      {QDate(2019, 2, 28), QStringLiteral("1 Monat")},
      {QDate(2019, 7, 15), QStringLiteral("5 Monate")},
      {QDate(2019, 12, 31), QStringLiteral("11 Monate")},
      {QDate(2020, 1, 30), QStringLiteral("11 Monate")},
      {QDate(2020, 1, 31), QStringLiteral("1 Jahr")},
      {QDate(2020, 4, 1), QStringLiteral("1 Jahr, 2 Monate")},
      {QDate(2022, 1, 30), QStringLiteral("2 Jahre, 11 Monate")},
      {QDate(2023, 2, 1), QStringLiteral("4 Jahre")},
      {QDate(2019, 1, 30), std::nullopt},
  };
  for (const auto &[day, expected] : cases) {
    EXPECT_EQ(germanAgeText(born, day), expected) << day.toString(Qt::ISODate).toStdString();
  }
  EXPECT_EQ(germanWeeksText(1), QStringLiteral("1 Woche"));
  // A count of weeks stays in weeks however large it is, unlike an age worked out from dates.
  EXPECT_EQ(germanWeeksText(118), QStringLiteral("118 Wochen"));
}

// The day carries no leading zero, and "März" also checks that the umlaut survives.
TEST(CaptionText, DatesInGermanWithMonthNames) {
  EXPECT_EQ(germanDateText(QDate(2019, 3, 12)), QStringLiteral("12. März 2019"));
  EXPECT_EQ(germanDateText(QDate(2020, 1, 1)), QStringLiteral("1. Januar 2020"));
  EXPECT_EQ(germanDateText(QDate(2021, 12, 24)), QStringLiteral("24. Dezember 2021"));
}

TEST(CaptionText, EachModeTakesItsSourceOrSaysWhatIsMissing) {
  struct ChoiceCase {
    std::string name;
    CaptionMode mode;
    std::optional<QDate> birthDate;
    // Holds the recording date, invalid when unknown, and the age in weeks taken from the file
    // name, if there is one.
    CaptionSubject subject;
    std::optional<QString> text;
    QString reason;
  };
  const QDate day(2020, 4, 1);
  const QString noAge =
      QStringLiteral("kein Geburtsdatum eingestellt und kein Alter im Dateinamen");
  // A birth date takes precedence: from 31 January 2019 to 1 April 2020 gives "1 Jahr, 2 Monate",
  // not the 3 weeks of the name. It does so even when the recording is older than the birth; the
  // name is then no fallback and a reason is given instead.
  const std::vector<ChoiceCase> cases{
      {"off", CaptionMode::none, QDate(2019, 1, 31), {day, 12}, std::nullopt, {}},
      {"date", CaptionMode::date, std::nullopt, {day, std::nullopt}, "1. April 2020", {}},
      {"date unknown",
       CaptionMode::date,
       std::nullopt,
       {QDate(), 3},
       std::nullopt,
       QStringLiteral("kein Aufnahmedatum bekannt")},
      {"age from the birth date wins over the name",
       CaptionMode::age,
       QDate(2019, 1, 31),
       {day, 3},
       "1 Jahr, 2 Monate",
       {}},
      {"age from the name without a birth date",
       CaptionMode::age,
       std::nullopt,
       {day, 118},
       "118 Wochen",
       {}},
      {"age from neither",
       CaptionMode::age,
       std::nullopt,
       {day, std::nullopt},
       std::nullopt,
       noAge},
      {"recorded before the birth",
       CaptionMode::age,
       QDate(2021, 1, 1),
       {day, 3},
       std::nullopt,
       QStringLiteral("aufgenommen vor dem Geburtsdatum")},
  };
  for (const ChoiceCase &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    RenderSettings settings;
    settings.captionMode = testCase.mode;
    settings.birthDate = testCase.birthDate;
    const CaptionChoice choice = captionFor(settings, testCase.subject);
    EXPECT_EQ(choice.text, testCase.text);
    EXPECT_EQ(choice.missingReason, testCase.reason);
  }
}

TEST(CaptionFilter, DrawsTheTextFileAtItsPlaceWithAnOutline) {
  const VideoDimensions frame{1920, 1080};
  // The font size follows the frame height: 0.045 of 1080 is 48.6, rounded to 49. With
  // expansion=none, drawtext shows a percent sign in the text file as it stands.
  const QString common = QStringLiteral(
      "drawtext=font=DejaVu Sans:textfile=caption_0007.txt:expansion=none:fontsize=49:"
      "fontcolor=white:borderw=3:bordercolor=black@0.8:");
  // Setting the third field raises the bottom left caption by 120 pixels, from 43 to 163 above the
  // lower edge, and leaves the centred one where it is.
  const std::vector<std::pair<CaptionLayout, QString>> cases{
      {{CaptionPosition::bottomLeft, 0.045, false}, "x=43:y=h-th-43"},
      {{CaptionPosition::bottomCenter, 0.045, false}, "x=(w-tw)/2:y=h-th-43"},
      {{CaptionPosition::topLeft, 0.045, false}, "x=43:y=43"},
      {{CaptionPosition::bottomLeft, 0.045, true}, "x=43:y=h-th-163"},
      {{CaptionPosition::bottomCenter, 0.045, true}, "x=(w-tw)/2:y=h-th-43"},
  };
  for (const auto &[layout, place] : cases) {
    EXPECT_EQ(captionOverlayFilter(captionFileName(7), layout, frame), common + place);
  }
  // On a small frame the size shrinks along: 0.1 of 180 is 18.
  EXPECT_TRUE(
      captionOverlayFilter(captionFileName(1), {CaptionPosition::topLeft, 0.1, false}, {320, 180})
          .contains(QStringLiteral(":fontsize=18:")));
}

TEST(CaptionShaping, CaptionsChangeTheClipsOnlyWhenTheyShowSomethingDifferent) {
  const VideoDimensions target{1920, 1080};
  RenderSettings off;
  RenderSettings offWithOtherValues = off;
  offWithOtherValues.captionPosition = CaptionPosition::topLeft;
  offWithOtherValues.birthDate = QDate(2019, 1, 1);
  // With captions off, the position and the birth date must not count, or changing them would make
  // unaffected clips look different.
  EXPECT_EQ(clipShapingSettings(offWithOtherValues, target), clipShapingSettings(off, target));
  EXPECT_FALSE(clipShapingSettings(off, target).contains(QStringLiteral("captionMode")))
      << "projects of versions without captions still match";

  RenderSettings dates = off;
  dates.captionMode = CaptionMode::date;
  EXPECT_NE(clipShapingSettings(dates, target), clipShapingSettings(off, target));
  RenderSettings datesWithBirthDate = dates;
  datesWithBirthDate.birthDate = QDate(2019, 1, 1);
  // Dates are drawn without the birth date, so setting it changes nothing until the mode is age.
  EXPECT_EQ(clipShapingSettings(datesWithBirthDate, target), clipShapingSettings(dates, target));

  RenderSettings ages = datesWithBirthDate;
  ages.captionMode = CaptionMode::age;
  RenderSettings otherBirthDate = ages;
  otherBirthDate.birthDate = QDate(2019, 1, 2);
  RenderSettings larger = ages;
  larger.captionHeightRatio = 0.06;
  RenderSettings centred = ages;
  centred.captionPosition = CaptionPosition::bottomCenter;
  // Each variant differs from ages in one visible respect, be it mode, birth date, size or
  // position, and must therefore give different shaping settings.
  for (const RenderSettings &changed : {dates, otherBirthDate, larger, centred}) {
    EXPECT_NE(clipShapingSettings(changed, target), clipShapingSettings(ages, target));
  }
}
