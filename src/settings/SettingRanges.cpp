/*
 * Holds the allowed range and step of numeric settings and checks settings against them. The table
 * uses the keys of the stored JSON form, so outOfRangeMessage converts the settings to that form
 * and looks up each stored key. A table key must therefore match its stored key exactly, or its
 * range is never applied.
 */
#include "settings/SettingRanges.h"

#include "settings/PersistedRenderSettings.h"

#include <QJsonObject>
#include <QLocale>

#include <cmath>
#include <map>

namespace {

// Built on first use; the language makes this initialisation thread-safe, and the table is
// constant afterwards.
const std::map<QString, SettingRange> &ranges() {
  static const std::map<QString, SettingRange> table{
      {QStringLiteral("segmentLength"), {1, 120, 1}},
      {QStringLiteral("targetClipLength"), {0.5, 30, 0.5}},
      {QStringLiteral("transitionLength"), {0, 5, 0.1}},
      {QStringLiteral("fps"), {1, 120, 1}},
      {QStringLiteral("crf"), {0, 51, 1}},
      {QStringLiteral("startOffset"), {-60, 60, 0.5}},
      {QStringLiteral("hardwareBitrateMbps"), {2, 80, 1}},
      {QStringLiteral("stabilizationAnchorX"), {0, 1, 0.01}},
      {QStringLiteral("stabilizationAnchorY"), {0, 1, 0.01}},
      {QStringLiteral("stabilizationAnchorSize"), {0.15, 0.8, 0.01}},
      {QStringLiteral("targetFaceHeightRatio"), {0.18, 0.4, 0.01}},
      {QStringLiteral("captionHeightRatio"), {0.02, 0.1, 0.005}},
      {QStringLiteral("musicVolume"), {0, 1, 0.01}},
      {QStringLiteral("clipAudioVolume"), {0, 1, 0.01}},
  };
  return table;
}

// Twelve significant digits hide rounding noise: 0.30000000000000004 is shown as 0.3.
QString numberText(double value) {
  return QLocale::c().toString(value, 'g', 12);
}

} // namespace

bool SettingRange::allows(double value) const {
  if (!(value >= minimum && value <= maximum)) {
    return false;
  }
  // Steps added one by one in the form carry rounding errors; these are not off the grid.
  const double steps = (value - minimum) / step;
  // The tolerance counts in steps, not in the setting's unit. For a transition of 0.3 with step
  // 0.1 the quotient is 2.9999999999999996 and passes; 0.25 gives 2.5, half a step off, and fails.
  return std::abs(steps - std::round(steps)) < 1e-6;
}

std::optional<SettingRange> settingRange(const QString &key) {
  const auto found = ranges().find(key);
  return found == ranges().end() ? std::nullopt : std::optional(found->second);
}

std::optional<QString> outOfRangeMessage(const RenderSettings &settings) {
  const QJsonObject stored = persistedSettingsObject(settings);
  // The key order decides which of several bad settings is reported.
  for (const QString &key : persistedSettingsKeys()) {
    const std::optional<SettingRange> range = settingRange(key);
    if (!range) {
      continue;
    }
    // A value that is missing or no number becomes NaN, which allows rejects, instead of passing
    // as 0.
    const double value = stored.value(key).toDouble(std::nan(""));
    if (!range->allows(value)) {
      return QStringLiteral("Der Wert %1 für %2 ist nicht erlaubt: erlaubt sind %3 bis %4 in "
                            "Schritten von %5.")
          .arg(numberText(value), key, numberText(range->minimum), numberText(range->maximum),
               numberText(range->step));
    }
  }
  return std::nullopt;
}
