#pragma once

#include "settings/RenderOptions.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>

// The JSON form shared by the settings file and the project file: whole numbers as JSON integers,
// enumerations as their raw values, UUIDs upper-case without braces, absent optionals left out.

template <typename Enum>
concept RawValueEnum = requires {
  RawValueTable<Enum>::entries;
};

void writeJsonField(QJsonObject &object, const QString &key, double value);
void writeJsonField(QJsonObject &object, const QString &key, std::int64_t value);
void writeJsonField(QJsonObject &object, const QString &key, bool value);
void writeJsonField(QJsonObject &object, const QString &key, const QString &value);
void writeJsonField(QJsonObject &object, const QString &key, const QUuid &value);
// ISO 8601 with the moment's offset from UTC ("2019-03-12T19:04:55+01:00").
void writeJsonField(QJsonObject &object, const QString &key, const QDateTime &value);
// A calendar day as "YYYY-MM-DD".
void writeJsonField(QJsonObject &object, const QString &key, const QDate &value);

template <RawValueEnum Enum>
void writeJsonField(QJsonObject &object, const QString &key, Enum value) {
  object.insert(key, rawValue(value));
}

template <typename T>
void writeJsonField(QJsonObject &object, const QString &key, const std::optional<T> &value) {
  if (value) {
    writeJsonField(object, key, *value);
  }
}

// Reads the fields of one JSON object strictly. The first problem is kept as a German description
// naming the key; later reads are skipped, so a caller reads every field and checks once.
class JsonObjectReader {
public:
  // `location` completes the messages, for example " in Clip 2"; empty for a top-level object.
  explicit JsonObjectReader(const QJsonObject &object, const QString &location = {});

  void read(const QString &key, double &value);
  void read(const QString &key, std::int64_t &value);
  void read(const QString &key, bool &value);
  void read(const QString &key, QString &value);
  void read(const QString &key, QUuid &value);
  void read(const QString &key, QDateTime &value);
  void read(const QString &key, QDate &value);
  void read(const QString &key, QJsonArray &value);
  void read(const QString &key, QJsonObject &value);

  template <RawValueEnum Enum> void read(const QString &key, Enum &value) {
    const std::optional<QJsonValue> found =
        requiredValueOfType(key, &QJsonValue::isString, QStringLiteral("ein Text"));
    if (!found) {
      return;
    }
    if (const std::optional<Enum> matching = fromRawValue<Enum>(found->toString())) {
      value = *matching;
      return;
    }
    QStringList allowed;
    for (const Enum candidate : allCases<Enum>()) {
      allowed << QLatin1Char('"') + rawValue(candidate) + QLatin1Char('"');
    }
    failInvalidChoice(key, found->toString(), allowed.join(QStringLiteral(", ")));
  }

  // A missing key and null both read as absent.
  template <typename T> void read(const QString &key, std::optional<T> &value) {
    if (!ok()) {
      return;
    }
    const QJsonValue found = object_.value(key);
    if (found.isUndefined() || found.isNull()) {
      value.reset();
      return;
    }
    T present{};
    read(key, present);
    if (ok()) {
      value = present;
    }
  }

  bool ok() const { return error_.isEmpty(); }
  const QString &error() const { return error_; }

private:
  std::optional<QJsonValue> requiredValue(const QString &key);
  // The value of a required key that must have the type `hasType` tests; none (with the error set)
  // when it is missing or of another type.
  std::optional<QJsonValue> requiredValueOfType(const QString &key,
                                                bool (QJsonValue::*hasType)() const,
                                                const QString &expected);
  void failType(const QString &key, const QString &expected);
  void failInvalidChoice(const QString &key, const QString &text, const QString &allowed);

  QJsonObject object_;
  QString location_;
  QString error_;
};

// Visitors for a record's list of keys and fields: one writes each field, one reads it.
struct JsonFieldWriter {
  QJsonObject &object;
  template <typename T> void operator()(const QString &key, const T &field) const {
    writeJsonField(object, key, field);
  }
};

struct JsonFieldReader {
  JsonObjectReader &reader;
  template <typename T> void operator()(const QString &key, T &field) const {
    reader.read(key, field);
  }
};
