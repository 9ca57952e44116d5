#include "job/WholeNumbers.h"

#include <cmath>
#include <limits>

namespace {

// Absorbs the representation error of a product like 0.57 * 100, and is far too small to move a
// percentage the user could have chosen.
constexpr double percentRoundingTolerance = 1e-9;

} // namespace

std::int64_t truncatedToWhole(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  // 2^63 is exactly representable; every double below it converts without overflow.
  constexpr double upperLimit = 9223372036854775808.0;
  if (value >= upperLimit) {
    return std::numeric_limits<std::int64_t>::max();
  }
  if (value <= -upperLimit) {
    return std::numeric_limits<std::int64_t>::min();
  }
  return static_cast<std::int64_t>(value);
}

std::int64_t wholePercent(double fraction) {
  const double percent = fraction * 100.0;
  return truncatedToWhole(percent + std::copysign(percentRoundingTolerance, percent));
}
