/*
 * Applies key and text pairs from the command line to render settings by way of their persisted
 * JSON form. The settings become an object, each pair replaces one known key, and the decoder that
 * reads stored settings checks the result, so type errors surface only after the last pair.
 */
#include "cli/SettingsOverrides.h"

#include "settings/PersistedRenderSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The brackets make a bare scalar a parsable document: "0.5" becomes [0.5] and yields a number,
// while "1,2" gives two elements and stays text.
QJsonValue overrideValue(const QString &text) {
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"));
  if (document.isArray() && document.array().size() == 1) {
    const QJsonValue value = document.array().first();
    if (value.isDouble() || value.isBool() || value.isNull()) {
      return value;
    }
  }
  return text;
}

} // namespace

std::optional<RenderSettings>
applySettingOverrides(const RenderSettings &settings,
                      const std::vector<std::pair<QString, QString>> &overrides, QString *error) {
  QJsonObject object = persistedSettingsObject(settings);
  for (const auto &[key, text] : overrides) {
    if (!persistedSettingsKeys().contains(key)) {
      *error = QStringLiteral("Unbekannter Einstellungsschlüssel: %1").arg(key);
      return std::nullopt;
    }
    object.insert(key, overrideValue(text));
  }
  QString decodeError;
  std::optional<RenderSettings> changed = settingsFromPersistedObject(object, &decodeError);
  if (!changed) {
    *error = QStringLiteral("Ungültiger Wert in --set: ") + decodeError;
  }
  return changed;
}
