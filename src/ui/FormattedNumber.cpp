/*
 * Turns doubles into display text. The two locale-aware functions share one path: round the
 * decimal text half to even, then choose how many fraction digits to show. The percentage cuts
 * instead of rounding and uses no locale.
 */
#include "ui/FormattedNumber.h"

#include <cmath>

namespace {

// Rounds the value's shortest exact decimal text (not its binary expansion) half to even at
// `maximumDigits` fraction digits, so that 0.125 becomes 0.12 and 0.135 becomes 0.14, as a
// decimal number formatter does.
double roundedHalfToEven(double value, int maximumDigits) {
  // Works on the text without its sign, which the return statement puts back.
  const QString text = QString::number(std::fabs(value), 'f', QLocale::FloatingPointShortest);
  const qsizetype point = text.indexOf(QLatin1Char('.'));
  if (point < 0 || text.size() - point - 1 <= maximumDigits) {
    return value;
  }
  QString kept = text.left(point + 1 + maximumDigits);
  const QString dropped = text.mid(point + 1 + maximumDigits);
  const QChar firstDropped = dropped.front();
  // True when nothing but zeros follows the first dropped digit, also when nothing follows it: an
  // exact tie.
  const bool restIsZero = dropped.mid(1).count(QLatin1Char('0')) == dropped.size() - 1;
  bool roundUp =
      firstDropped > QLatin1Char('5') || (firstDropped == QLatin1Char('5') && !restIsZero);
  // A tie goes to the even neighbour: for 2.675 at 2 digits the kept "2.67" ends in an odd 7, so
  // it becomes 2.68.
  if (firstDropped == QLatin1Char('5') && restIsZero) {
    QChar lastKept = kept.back();
    // With 0 digits the kept text ends in the point, so the digit before it decides.
    if (lastKept == QLatin1Char('.')) {
      lastKept = kept.at(kept.size() - 2);
    }
    roundUp = (lastKept.digitValue() % 2) == 1;
  }
  double magnitude = kept.toDouble();
  if (roundUp) {
    magnitude += std::pow(10.0, -maximumDigits);
    // The sum can be off by a tiny binary error; going through text gives the double nearest to
    // the decimal.
    magnitude = QString::number(magnitude, 'f', maximumDigits).toDouble();
  }
  return std::signbit(value) ? -magnitude : magnitude;
}

QString numberWithFractionDigits(double value, int maximumDigits, const QLocale &locale) {
  if (!std::isfinite(value)) {
    return QString::number(value);
  }
  const double rounded = roundedHalfToEven(value, maximumDigits);
  // Tests the value before rounding: 1.999 is not whole, so it rounds to 2.00 and shows as "2.0"
  // in an English locale.
  const bool whole = value == std::nearbyint(value);
  int digits = maximumDigits;
  if (whole) {
    digits = 0;
  } else {
    const QString text = QString::number(rounded, 'f', maximumDigits);
    while (digits > 1 && text.at(text.size() - 1 - (maximumDigits - digits)) == QLatin1Char('0')) {
      --digits;
    }
  }
  const QString text = locale.toString(rounded, 'f', digits);
  return text.isEmpty() ? QString::number(value) : text;
}

} // namespace

QString formattedNumber(double value, const QLocale &locale) {
  return numberWithFractionDigits(value, 2, locale);
}

QString formattedTimelineNumber(double value, const QLocale &locale) {
  return numberWithFractionDigits(value, 1, locale);
}

QString truncatedPercentText(double fraction) {
  // Infinity and NaN become 0, because converting them to an integer is undefined.
  const double percent = std::trunc(fraction * 100.0);
  return QString::number(std::isfinite(percent) ? static_cast<long long>(percent) : 0) +
         QStringLiteral(" %");
}
