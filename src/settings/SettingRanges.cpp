#include "settings/SettingRanges.h"

#include "settings/PersistedRenderSettings.h"

#include <QJsonObject>
#include <QLocale>

#include <cmath>
#include <map>

namespace {

const std::map<QString, SettingRange> &ranges() {
  static const std::map<QString, SettingRange> table{
      {QStringLiteral("segmentLength"), {1, 120, 1, 2}},
      {QStringLiteral("targetClipLength"), {0.5, 30, 0.5, 2}},
      {QStringLiteral("transitionLength"), {0, 5, 0.1, 2}},
      {QStringLiteral("fps"), {1, 120, 1, 0}},
      {QStringLiteral("crf"), {0, 51, 1, 0}},
      {QStringLiteral("startOffset"), {-60, 60, 0.5, 2}},
      {QStringLiteral("hardwareBitrateMbps"), {2, 80, 1, 0}},
      {QStringLiteral("stabilizationAnchorX"), {0, 1, 0.01, 2}},
      {QStringLiteral("stabilizationAnchorY"), {0, 1, 0.01, 2}},
      {QStringLiteral("stabilizationAnchorSize"), {0.15, 0.8, 0.01, 2}},
      {QStringLiteral("targetFaceHeightRatio"), {0.18, 0.4, 0.01, 2}},
      // Shown in percent with two decimals, so four as a fraction.
      {QStringLiteral("captionHeightRatio"), {0.02, 0.1, 0.005, 4}},
      {QStringLiteral("musicVolume"), {0, 1, 0.01, 2}},
      {QStringLiteral("clipAudioVolume"), {0, 1, 0.01, 2}},
  };
  return table;
}

QString numberText(double value) {
  return QLocale::c().toString(value, 'g', 12);
}

} // namespace

bool SettingRange::allows(double value) const {
  if (!(value >= minimum && value <= maximum)) {
    return false;
  }
  // A decimal fraction such as 0.3 has no exact binary form; what is meant is the nearest one.
  const double scaled = value * std::pow(10.0, decimals);
  return std::abs(scaled - std::round(scaled)) < 1e-6;
}

QString SettingRange::allowedText() const {
  const QString bounds =
      QStringLiteral("von %1 bis %2").arg(numberText(minimum), numberText(maximum));
  if (decimals == 0) {
    return bounds + QStringLiteral(" als ganze Zahl");
  }
  return bounds + QStringLiteral(" mit höchstens %1 Nachkommastellen").arg(decimals);
}

std::optional<SettingRange> settingRange(const QString &key) {
  const auto found = ranges().find(key);
  return found == ranges().end() ? std::nullopt : std::optional(found->second);
}

std::optional<QString> outOfRangeMessage(const RenderSettings &settings) {
  const QJsonObject stored = persistedSettingsObject(settings);
  for (const QString &key : persistedSettingsKeys()) {
    const std::optional<SettingRange> range = settingRange(key);
    if (!range) {
      continue;
    }
    const double value = stored.value(key).toDouble(std::nan(""));
    if (!range->allows(value)) {
      return QStringLiteral("Der Wert %1 für %2 ist nicht erlaubt: erlaubt sind Werte %3.")
          .arg(numberText(value), key, range->allowedText());
    }
  }
  return std::nullopt;
}
