#include "settings/PersistedRenderSettings.h"

#include "settings/JsonFields.h"
#include "settings/SettingFields.h"

#include <QFileInfo>

namespace {

// An empty path names no file: it is what a script or a hand-edited file writes for "none".
std::optional<QString> absolutePath(const std::optional<QString> &path) {
  if (!path || path->isEmpty()) {
    return std::nullopt;
  }
  return QFileInfo(*path).absoluteFilePath();
}

template <typename Value>
Value storedValue(const SettingField<Value> &field, const RenderSettings &settings) {
  const Value &value = settings.*field.member;
  if constexpr (std::is_same_v<Value, std::optional<QString>>) {
    if (field.isPath) {
      return absolutePath(value);
    }
  }
  return value;
}

template <typename Value>
bool isAbsent(const QJsonObject &object, const SettingField<Value> &field) {
  const QJsonValue value = object.value(QString::fromLatin1(field.key));
  return value.isUndefined() || (field.addedLater && value.isNull());
}

// The value a stored file without the field's key means.
template <typename Value> Value valueWhenAbsent(const SettingField<Value> &field) {
  return field.valueWhenAbsent.value_or(RenderSettings{}.*field.member);
}

} // namespace

QJsonObject persistedSettingsObject(const RenderSettings &settings) {
  QJsonObject object;
  visitSettingFields([&](const auto &field) {
    writeJsonField(object, QString::fromLatin1(field.key), storedValue(field, settings));
  });
  return object;
}

QStringList defaultedSettingsKeys(const QJsonObject &object) {
  QStringList keys;
  visitSettingFields([&](const auto &field) {
    const QString key = QString::fromLatin1(field.key);
    QJsonObject absent;
    writeJsonField(absent, key, valueWhenAbsent(field));
    if (isAbsent(object, field) && absent.contains(key)) {
      keys.append(key);
    }
  });
  return keys;
}

std::optional<RenderSettings> settingsFromPersistedObject(const QJsonObject &object,
                                                          QString *error) {
  // A file written by hand or by a script names only what it changes; the rest takes its value
  // when absent.
  RenderSettings settings;
  JsonObjectReader reader(object);
  visitSettingFields([&](const auto &field) {
    auto &value = settings.*field.member;
    const QString key = QString::fromLatin1(field.key);
    if (isAbsent(object, field)) {
      value = valueWhenAbsent(field);
      return;
    }
    reader.read(key, value);
    value = storedValue(field, settings);
  });
  if (!reader.ok()) {
    if (error) {
      *error = reader.error();
    }
    return std::nullopt;
  }
  return settings;
}

QStringList persistedSettingsKeys() {
  QStringList keys;
  visitSettingFields([&](const auto &field) { keys.append(QString::fromLatin1(field.key)); });
  return keys;
}
