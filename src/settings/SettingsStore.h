#pragma once

#include "settings/PersistedRenderSettings.h"
#include "settings/RenderSettings.h"

#include <QString>

#include <optional>

// The settings of the main window, kept in one JSON file in the user's configuration folder
// (normally ~/.config/Miravel/settings.json). Both directions fail silently: the user is never
// shown an error about this file.
namespace SettingsStore {

// The path of the settings file. Creates nothing.
QString settingsURL();

// Replaces the file atomically with the given settings; on any failure the old file stays.
void save(const RenderSettings &settings);

// The stored settings, or the defaults when the file is missing, unreadable or invalid. An invalid
// file is copied beside itself first (see invalidSettingsCopyPath), since the next save replaces
// it.
RenderSettings load();

// Where load keeps a copy of the last settings file it could not use.
QString invalidSettingsCopyPath();

} // namespace SettingsStore

// Strict reading of a settings file given by path: on failure a German description naming the file
// and the reason is put into `error`.
std::optional<RenderSettings> decodeSettingsFile(const QString &path, QString *error);
