#pragma once

#include "settings/RenderSettings.h"

#include <QJsonObject>

// The settings that shape a normalised clip file, as recorded in a project. A cached clip may be
// reused only while these are unchanged: clips of different frame rates, sizes or encoders
// cannot be joined by stream copy.
QJsonObject clipShapingSettings(const RenderSettings &settings, VideoDimensions target);
