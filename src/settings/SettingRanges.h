#pragma once

#include "settings/RenderSettings.h"

#include <QString>

#include <optional>

// The values the window's controls can take for a numeric setting: from `minimum` to `maximum`
// in steps of `step` from the minimum. The form builds its controls from these, and the command
// line and settings files accept nothing else, so neither can ask for a render no form allows.
struct SettingRange {
  double minimum = 0;
  double maximum = 0;
  double step = 1;

  bool allows(double value) const;
};

// The range of the stored key `key` (as in the settings file); none for keys without one.
std::optional<SettingRange> settingRange(const QString &key);

// The first numeric setting outside its range, as a German message naming the key, the value
// and the allowed range; none when all are inside.
std::optional<QString> outOfRangeMessage(const RenderSettings &settings);
