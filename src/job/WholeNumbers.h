#pragma once

#include <cstdint>

// Whole numbers cut from doubles that may come straight from a settings file: a plain cast is
// undefined for values outside the 64-bit range and for NaN, so these saturate instead.

// `value` cut towards zero; NaN gives 0, values beyond the 64-bit range give its nearest end.
std::int64_t truncatedToWhole(double value);

// A fraction as a whole percentage, cut towards zero. Products like 0.57 * 100 land a hair below
// the whole number (56.999...), which a plain cut would show as one percent less than chosen.
std::int64_t wholePercent(double fraction);
