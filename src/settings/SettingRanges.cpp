/*
 * Checks numeric settings against the ranges in their field rows and words the German message for
 * a value that fails. The check and the message read the same range, so their limits agree.
 * Settings without a range pass unchecked.
 */
#include "settings/SettingRanges.h"

#include "settings/SettingFields.h"

#include <QLocale>

#include <cmath>
#include <type_traits>

namespace {

QString numberText(double value) {
  // The C locale keeps the point as decimal separator whatever the user's locale.
  return QLocale::c().toString(value, 'g', 12);
}

} // namespace

bool SettingRange::allows(double value) const {
  // Written as a negation so that NaN, which fails every comparison, is rejected too.
  if (!(value >= minimum && value <= maximum)) {
    return false;
  }
  // A decimal fraction such as 0.3 has no exact binary form; what is meant is the nearest one.
  const double scaled = value * std::pow(10.0, decimals);
  // With two decimals 0.3 scales to about 30 and passes, while 0.125 scales to 12.5 and fails.
  return std::abs(scaled - std::round(scaled)) < 1e-6;
}

QString SettingRange::allowedText() const {
  const QString bounds =
      QStringLiteral("von %1 bis %2").arg(numberText(minimum), numberText(maximum));
  if (decimals == 0) {
    return bounds + QStringLiteral(" als ganze Zahl");
  }
  return bounds + QStringLiteral(" mit höchstens %1 Nachkommastellen").arg(decimals);
}

std::optional<SettingRange> settingRange(const QString &key) {
  std::optional<SettingRange> found;
  visitSettingFields([&](const auto &field) {
    // An unknown key and a field without a range both end as nullopt.
    if (key == QLatin1String(field.key)) {
      found = field.range;
    }
  });
  return found;
}

std::optional<QString> outOfRangeMessage(const RenderSettings &settings) {
  std::optional<QString> message;
  visitSettingFields([&](const auto &field) {
    using Value = std::remove_cvref_t<decltype(settings.*field.member)>;
    // Enumerations and optionals cannot become a double here; bool can, but its rows carry no
    // range.
    if constexpr (std::is_arithmetic_v<Value>) {
      const double value = double(settings.*field.member);
      // The visit cannot stop early, so `!message` keeps the first failure in file order.
      if (!message && field.range && !field.range->allows(value)) {
        message =
            QStringLiteral("Der Wert %1 für %2 ist nicht erlaubt: erlaubt sind Werte %3.")
                .arg(numberText(value), QString::fromLatin1(field.key), field.range->allowedText());
      }
    }
  });
  return message;
}
