#pragma once

#include "settings/RenderSettings.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>

// The day in German words: "12. März 2019".
QString germanDateText(const QDate &day);

// The age on `day` of a child born on `birthDate`: "0 Tage" and "6 Tage" in the first week, then
// "3 Wochen" until the first full month, "5 Monate" until the first birthday, then "1 Jahr",
// "1 Jahr, 2 Monate", "4 Jahre". None for a day before the birth.
std::optional<QString> germanAgeText(const QDate &birthDate, const QDate &day);

// An age written in a file name ("118 Wochen alt"): "118 Wochen", "1 Woche".
QString germanWeeksText(std::int64_t weeks);

// What a clip's caption can be made of.
struct CaptionSubject {
  // The calendar day the clip was recorded; invalid when nothing told it.
  QDate captureDay;
  // The age the file name states.
  std::optional<std::int64_t> ageWeeksInName;
};

// The caption of one clip, or why it has none.
struct CaptionChoice {
  std::optional<QString> text;
  // A German reason when there is no text although captions are wanted; empty otherwise.
  QString missingReason;
};

// The caption `settings` ask for: the capture day, or the age from the birth date (or, without
// one, from the name). Nothing when captions are off.
CaptionChoice captionFor(const RenderSettings &settings, const CaptionSubject &subject);
