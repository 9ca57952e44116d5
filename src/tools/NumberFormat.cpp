/*
 * Turns doubles into text, either with QString::number, which always writes a decimal point, or
 * with a fixed German QLocale built for each call.
 */
#include "tools/NumberFormat.h"

#include <QLocale>

#include <cmath>

namespace {

QLocale germanLocale() {
  QLocale locale(QLocale::German, QLocale::Germany);
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale;
}

} // namespace

QString ffmpegNumber(double value) {
  return QString::number(value, 'f', 6);
}

QString germanSeconds(double value) {
  return germanNumber(value, 2) + QStringLiteral(" s");
}

QString germanNumber(double value, int decimals) {
  return germanLocale().toString(value, 'f', decimals);
}

QString reportSeconds(double seconds) {
  QString text = QString::number(seconds, 'f', QLocale::FloatingPointShortest);
  // Infinity and NaN stay bare words; a whole number such as "20" gains ".0".
  if (std::isfinite(seconds) && !text.contains(QLatin1Char('.'))) {
    text += QStringLiteral(".0");
  }
  return text;
}
