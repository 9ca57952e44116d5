#pragma once

#include "settings/RenderSettings.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The stored form of RenderSettings (the settings file, a project's settings, `--set`): one key per
// row of the settings' fields, paths as absolute path texts, absent paths left out.

// Every key of the stored form, in the order of the settings file.
QStringList persistedSettingsKeys();

// The JSON object of the stored form.
QJsonObject persistedSettingsObject(const RenderSettings &settings);

// The keys that `object` leaves out and that have a value when absent, in the order of the file:
// those a reading of it fills in.
QStringList defaultedSettingsKeys(const QJsonObject &object);

// Reading of that object: a missing key takes its value when absent (the default of fresh settings
// unless the key was added later with other earlier behaviour); a value of the wrong type or a
// text that is no raw value fails with a German description naming the key. Unknown keys are
// ignored.
std::optional<RenderSettings> settingsFromPersistedObject(const QJsonObject &object,
                                                          QString *error);
