#pragma once

#include "settings/PersistedRenderSettings.h"
#include "settings/RenderSettings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The settings of the main window, kept in one JSON file in the user's configuration folder
// (normally ~/.config/Miravel/settings.json). Both directions fail silently: the user is never
// shown an error about this file.
namespace SettingsStore {

// The path of the settings file. Creates nothing.
QString settingsFilePath();

// Replaces the file atomically with the given settings; on any failure the old file stays.
void save(const RenderSettings &settings);

// The stored settings, or the defaults when the file is missing, unreadable or invalid. An invalid
// file is copied beside itself first (see unreadableSettingsCopyPath), since the next save
// replaces it, and `unreadableNotice` (when given) receives the German line that says so.
RenderSettings load(QString *unreadableNotice = nullptr);

// Where load keeps a copy of a settings file it could not use at `moment`:
// "settings.json.unlesbar-2027-01-02T0812" beside the file.
QString unreadableSettingsCopyPath(const QDateTime &moment);

} // namespace SettingsStore

// A settings file as read: its settings, and the keys it left out that took their default.
struct SettingsFileReading {
  RenderSettings settings;
  QStringList defaultedKeys;
};

// Reading of a settings file given by path; keys it leaves out take their default. On failure a
// German description naming the file and the reason is put into `error`.
std::optional<SettingsFileReading> decodeSettingsFile(const QString &path, QString *error);

// The German line that tells which keys of a settings file took their default.
QString defaultedKeysNotice(const QStringList &defaultedKeys);
