#pragma once

#include "settings/RenderSettings.h"

#include <QString>

#include <optional>

// The values a numeric setting can take: from `minimum` to `maximum` with at most `decimals`
// digits after the decimal point. The window, the command line and settings files all accept
// exactly these, so a value typed into the window is one every front end renders. `step` is only
// how far the window's arrows move.
struct SettingRange {
  double minimum = 0;
  double maximum = 0;
  double step = 1;
  int decimals = 0;

  bool allows(double value) const;
  // The German description of the allowed values: "von 0 bis 5 mit höchstens 2
  // Nachkommastellen", "von 1 bis 120 als ganze Zahl".
  QString allowedText() const;
};

// The range of the stored key `key` (as in the settings file); none for keys without one.
std::optional<SettingRange> settingRange(const QString &key);

// The first numeric setting outside its range, as a German message naming the key, the value
// and the allowed range; none when all are inside.
std::optional<QString> outOfRangeMessage(const RenderSettings &settings);
