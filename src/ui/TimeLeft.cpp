/*
 * Extrapolates the remaining time of a render from its pace so far and words it in minutes or
 * hours, and puts the same progress into the window title as a percentage.
 */
#include "ui/TimeLeft.h"

#include "ui/FormattedNumber.h"

#include <cmath>

namespace {

constexpr std::chrono::seconds quietStart(10);
constexpr double minimumProgress = 0.01;
// Up to this many minutes the estimate is given in minutes, beyond it in hours.
constexpr double longestMinuteEstimate = 90;

} // namespace

std::optional<QString> timeLeftText(double progress, std::chrono::milliseconds elapsed) {
  if (!std::isfinite(progress) || progress < minimumProgress || progress >= 1 ||
      elapsed < quietStart) {
    return std::nullopt;
  }
  const double elapsedSeconds = std::chrono::duration<double>(elapsed).count();
  // With a quarter done after 120 s this gives 120 * 0.75 / 0.25 / 60 = 6 minutes. The check above
  // keeps progress at 0.01 or more, so the division is defined.
  const double leftMinutes = elapsedSeconds * (1 - progress) / progress / 60;
  if (leftMinutes < 1) {
    return QStringLiteral("noch weniger als eine Minute");
  }
  if (leftMinutes < longestMinuteEstimate) {
    const long minutes = std::lround(leftMinutes);
    return minutes == 1 ? QStringLiteral("noch etwa 1 Minute")
                        : QStringLiteral("noch etwa %1 Minuten").arg(minutes);
  }
  // At least 90 minutes get here, and 1.5 hours round up to 2, so the plural fits.
  return QStringLiteral("noch etwa %1 Stunden").arg(std::lround(leftMinutes / 60));
}

QString renderingWindowTitle(double progress) {
  return QStringLiteral("%1 – Miravel").arg(truncatedPercentText(progress));
}
