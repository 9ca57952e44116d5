/*
 * Turns single values into fields of a JSON object and reads them back with strict checks. Each
 * read defined here goes through requiredValue, which yields nothing once an error is set, so the
 * first error survives all later reads. A target is assigned only after its value has passed, and
 * keeps its old content otherwise. Plain JSON types are tested by requiredValueOfType; whole
 * numbers, UUIDs and dates need a closer look at the value and report through failType themselves.
 */
#include "settings/JsonFields.h"

#include <QRegularExpression>

namespace {

// Compares code units directly, so digits of other scripts are refused.
bool isHexDigit(QChar character) {
  const char16_t code = character.unicode();
  return (code >= u'0' && code <= u'9') || (code >= u'a' && code <= u'f') ||
         (code >= u'A' && code <= u'F');
}

// Expects groups of 8, 4, 4, 4 and 12 hex digits, which puts the hyphens at positions 8, 13, 18
// and 23. Both letter cases pass; version and variant bits are not examined.
bool isCanonicalUuidText(const QString &text) {
  if (text.size() != 36) {
    return false;
  }
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar character = text.at(i);
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (character != QLatin1Char('-')) {
        return false;
      }
    } else if (!isHexDigit(character)) {
      return false;
    }
  }
  return true;
}

// The whole number a JSON number holds; none for fractions, other types and numbers beyond 64 bits.
std::optional<std::int64_t> jsonWholeNumber(const QJsonValue &value) {
  if (!value.isDouble()) {
    return std::nullopt;
  }
  // toInteger answers its fallback for fractions and out-of-range numbers; two different
  // fallbacks tell such a number apart from one that really is 0 or 1.
  const qint64 withZeroFallback = value.toInteger(0);
  // For 2.5 the two calls give 0 and 1, so there is no whole number; for 7 both give 7, and 7.0
  // counts as 7 too.
  if (withZeroFallback != value.toInteger(1)) {
    return std::nullopt;
  }
  return withZeroFallback;
}

} // namespace

void writeJsonField(QJsonObject &object, const QString &key, double value) {
  object.insert(key, value);
}

void writeJsonField(QJsonObject &object, const QString &key, std::int64_t value) {
  // Where std::int64_t is `long`, it is a different type from qint64, and without the cast the
  // choice among QJsonValue's constructors would be ambiguous.
  object.insert(key, static_cast<qint64>(value));
}

void writeJsonField(QJsonObject &object, const QString &key, bool value) {
  object.insert(key, value);
}

void writeJsonField(QJsonObject &object, const QString &key, const QString &value) {
  object.insert(key, value);
}

void writeJsonField(QJsonObject &object, const QString &key, const QUuid &value) {
  // QUuid prints lower-case digits, hence the conversion; reading accepts either case.
  object.insert(key, value.toString(QUuid::WithoutBraces).toUpper());
}

void writeJsonField(QJsonObject &object, const QString &key, const QDateTime &value) {
  // A local time is written with the offset it has, so that it reads back as the same moment and
  // the same calendar day on any machine.
  const QDateTime withOffset =
      value.timeSpec() == Qt::LocalTime ? value.toOffsetFromUtc(value.offsetFromUtc()) : value;
  // Qt prints no offset for a plain local time, which is why it was converted above. 19:04:55 at
  // one hour ahead of UTC becomes "19:04:55.000+01:00"; the offset is the one valid at that
  // moment, so summer time is respected.
  object.insert(key, withOffset.toString(Qt::ISODateWithMs));
}

void writeJsonField(QJsonObject &object, const QString &key, const QDate &value) {
  object.insert(key, value.toString(Qt::ISODate));
}

JsonObjectReader::JsonObjectReader(const QJsonObject &object, const QString &location)
    : object_(object), location_(location) {}

// JSON has one number type, so a field written as 3 is accepted and read as 3.0.
void JsonObjectReader::read(const QString &key, double &value) {
  if (const std::optional<QJsonValue> found =
          requiredValueOfType(key, &QJsonValue::isDouble, QStringLiteral("eine Zahl"))) {
    value = found->toDouble();
  }
}

// Uses requiredValue without a type test, because isDouble would let fractions through. A text and
// a 2.5 thus end in the same message.
void JsonObjectReader::read(const QString &key, std::int64_t &value) {
  const std::optional<QJsonValue> found = requiredValue(key);
  if (!found) {
    return;
  }
  const std::optional<std::int64_t> whole = jsonWholeNumber(*found);
  if (!whole) {
    failType(key, QStringLiteral("eine ganze Zahl"));
    return;
  }
  value = *whole;
}

// Only real JSON booleans count; 0, 1 and "true" as text are refused.
void JsonObjectReader::read(const QString &key, bool &value) {
  if (const std::optional<QJsonValue> found =
          requiredValueOfType(key, &QJsonValue::isBool, QStringLiteral("true oder false"))) {
    value = found->toBool();
  }
}

// An empty text is a valid value, whereas null fails the type test.
void JsonObjectReader::read(const QString &key, QString &value) {
  if (const std::optional<QJsonValue> found =
          requiredValueOfType(key, &QJsonValue::isString, QStringLiteral("ein Text"))) {
    value = found->toString();
  }
}

void JsonObjectReader::read(const QString &key, QUuid &value) {
  const std::optional<QJsonValue> found = requiredValue(key);
  if (!found) {
    return;
  }
  // Only the 36-character form counts; QUuid alone would also take braces.
  if (!found->isString() || !isCanonicalUuidText(found->toString())) {
    failType(key, QStringLiteral("eine gültige UUID"));
    return;
  }
  // fromString answers malformed text with a null UUID instead of an error, so the form has to be
  // checked beforehand.
  value = QUuid::fromString(found->toString());
}

void JsonObjectReader::read(const QString &key, QDateTime &value) {
  const std::optional<QJsonValue> found = requiredValue(key);
  if (!found) {
    return;
  }
  // A value that is not text becomes an invalid date-time, so it shares the error path with text
  // that cannot be parsed. Text without an offset is taken as local time.
  const QDateTime parsed =
      found->isString() ? QDateTime::fromString(found->toString(), Qt::ISODateWithMs) : QDateTime();
  if (!parsed.isValid()) {
    failType(key, QStringLiteral("ein Datum mit Uhrzeit (ISO 8601)"));
    return;
  }
  value = parsed;
}

void JsonObjectReader::read(const QString &key, QDate &value) {
  // QDate's ISO parsing alone would tolerate text after the day, such as a time. The pattern
  // settles the form and QDate the calendar: "2019-02-30" matches but is still refused as no real
  // day.
  static const QRegularExpression dayPattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
  const std::optional<QJsonValue> found = requiredValue(key);
  if (!found) {
    return;
  }
  const QString text = found->isString() ? found->toString() : QString();
  const QDate parsed =
      dayPattern.match(text).hasMatch() ? QDate::fromString(text, Qt::ISODate) : QDate();
  if (!parsed.isValid()) {
    failType(key, QStringLiteral("ein Datum der Form JJJJ-MM-TT"));
    return;
  }
  value = parsed;
}

// Only the list itself is checked; its elements are left to the caller.
void JsonObjectReader::read(const QString &key, QJsonArray &value) {
  if (const std::optional<QJsonValue> found =
          requiredValueOfType(key, &QJsonValue::isArray, QStringLiteral("eine Liste"))) {
    value = found->toArray();
  }
}

void JsonObjectReader::read(const QString &key, QJsonObject &value) {
  if (const std::optional<QJsonValue> found =
          requiredValueOfType(key, &QJsonValue::isObject, QStringLiteral("ein JSON-Objekt"))) {
    value = found->toObject();
  }
}

std::optional<QJsonValue> JsonObjectReader::requiredValue(const QString &key) {
  // Must come before the lookup, or a second missing key would overwrite the first error.
  if (!ok()) {
    return std::nullopt;
  }
  const QJsonValue found = object_.value(key);
  // Null is not undefined: a key holding null counts as present here and is then refused by the
  // type checks.
  if (found.isUndefined()) {
    // The location brings its own leading space, so " in Clip 2" gives "fehlt in Clip 2." and an
    // empty one gives "fehlt."
    error_ = QStringLiteral("Der Schlüssel \"%1\" fehlt%2.").arg(key, location_);
    return std::nullopt;
  }
  return found;
}

std::optional<QJsonValue> JsonObjectReader::requiredValueOfType(const QString &key,
                                                                bool (QJsonValue::*hasType)() const,
                                                                const QString &expected) {
  std::optional<QJsonValue> found = requiredValue(key);
  // The type is tested only on a value that was found, so the message about a missing key is not
  // replaced by one about its type.
  if (found && !((*found).*hasType)()) {
    failType(key, expected);
    return std::nullopt;
  }
  return found;
}

// Overwrites the error without asking. Callers get here only after requiredValue has returned a
// value, which means that no error was set before.
void JsonObjectReader::failType(const QString &key, const QString &expected) {
  error_ = QStringLiteral("Der Wert von \"%1\"%2 muss %3 sein.").arg(key, location_, expected);
}

void JsonObjectReader::failInvalidChoice(const QString &key, const QString &text,
                                         const QString &allowed) {
  // All four texts go into one arg call, which replaces in a single pass. With chained calls, a
  // "%2" inside the text read from the file would itself be filled in.
  error_ =
      QStringLiteral("Der Wert \"%1\" von \"%2\"%3 ist keine gültige Auswahl; erlaubt sind: %4.")
          .arg(text, key, location_, allowed);
}
