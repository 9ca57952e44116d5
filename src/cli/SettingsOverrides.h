#pragma once

#include "settings/RenderSettings.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Sets stored fields of `settings` by their settings-file key. A value is read as JSON when it is
// a number, true, false or null, and as text otherwise. An unknown key or a value of the wrong
// type gives none, with a German message.
std::optional<RenderSettings>
applySettingOverrides(const RenderSettings &settings,
                      const std::vector<std::pair<QString, QString>> &overrides, QString *error);
