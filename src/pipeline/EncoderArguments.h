#pragma once

#include "settings/RenderSettings.h"

#include <QStringList>

// The H.264 options every encoding step shares, so that all clips and pieces of a render carry the
// same encoding and can be joined by stream copy. Each list ends with the 4:2:0 pixel format.
QStringList videoEncoderArguments(const RenderSettings &settings);

// The encoder options of a normalised clip: those of every step, with `threads` encoder threads.
QStringList clipEncoderArguments(const RenderSettings &settings, int threads);
