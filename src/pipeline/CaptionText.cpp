/*
 * Chooses and words a clip's caption in German. captionFor picks the source by caption mode and
 * returns either a text or a reason for its absence; the date and age helpers do the wording. Ages
 * move from days to weeks, months and years as they grow.
 */
#include "pipeline/CaptionText.h"

#include <QLocale>

namespace {

QString counted(std::int64_t count, const char *singular, const char *plural) {
  return QString::number(count) + QLatin1Char(' ') +
         QString::fromUtf8(count == 1 ? singular : plural);
}

// Whole calendar months from `birthDate` to `day`; a birthday on the 31st is reached at the end of
// a shorter month.
int fullMonthsBetween(const QDate &birthDate, const QDate &day) {
  // The month difference ignores the day of the month, so it can be one too high: 15 March to 10
  // May gives 2, but 15 May is later than 10 May, leaving 1.
  int months = (day.year() - birthDate.year()) * 12 + (day.month() - birthDate.month());
  if (birthDate.addMonths(months) > day) {
    --months;
  }
  return months;
}

} // namespace

QString germanDateText(const QDate &day) {
  return QLocale(QLocale::German, QLocale::Germany).toString(day, QStringLiteral("d. MMMM yyyy"));
}

std::optional<QString> germanAgeText(const QDate &birthDate, const QDate &day) {
  if (!birthDate.isValid() || !day.isValid() || day < birthDate) {
    return std::nullopt;
  }
  const std::int64_t days = birthDate.daysTo(day);
  if (days < 7) {
    return counted(days, "Tag", "Tage");
  }
  const int months = fullMonthsBetween(birthDate, day);
  // Reached from day 7 on; 20 days within the first month become "2 Wochen", as the division drops
  // the remainder.
  if (months < 1) {
    return counted(days / 7, "Woche", "Wochen");
  }
  if (months < 12) {
    return counted(months, "Monat", "Monate");
  }
  // 14 months split into 1 year and 2 months, giving "1 Jahr, 2 Monate"; exactly 24 give just "2
  // Jahre".
  const QString years = counted(months / 12, "Jahr", "Jahre");
  if (months % 12 == 0) {
    return years;
  }
  return years + QStringLiteral(", ") + counted(months % 12, "Monat", "Monate");
}

QString germanWeeksText(std::int64_t weeks) {
  return counted(weeks, "Woche", "Wochen");
}

CaptionChoice captionFor(const RenderSettings &settings, const CaptionSubject &subject) {
  switch (settings.captionMode) {
  case CaptionMode::none:
    return {};
  case CaptionMode::date:
    if (!subject.captureDay.isValid()) {
      return {std::nullopt, QStringLiteral("kein Aufnahmedatum bekannt")};
    }
    return {germanDateText(subject.captureDay), {}};
  case CaptionMode::age:
    // A configured birth date takes precedence: if it yields no age, the reason is returned and
    // the age in the name is not tried.
    if (settings.birthDate) {
      if (!subject.captureDay.isValid()) {
        return {std::nullopt, QStringLiteral("kein Aufnahmedatum bekannt")};
      }
      const std::optional<QString> age = germanAgeText(*settings.birthDate, subject.captureDay);
      if (!age) {
        return {std::nullopt, QStringLiteral("aufgenommen vor dem Geburtsdatum")};
      }
      return {age, {}};
    }
    if (subject.ageWeeksInName) {
      return {germanWeeksText(*subject.ageWeeksInName), {}};
    }
    return {std::nullopt,
            QStringLiteral("kein Geburtsdatum eingestellt und kein Alter im Dateinamen")};
  }
  return {};
}
