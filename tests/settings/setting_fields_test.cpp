/*
 * Holds the table of setting fields against the settings struct and the JSON form built from it. A
 * compile-time count of the struct's fields is compared with the rows visited, so a field added
 * without a row fails here. The other tests walk the same rows, pick those of a fitting type with
 * if constexpr, and try each option or an excessive number through the member pointer of the row.
 */
#include "settings/JsonFields.h"
#include "settings/PersistedRenderSettings.h"
#include "settings/SettingFields.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QSet>

#include <cstddef>
#include <type_traits>

namespace {

// Converts to any field type, so that brace-initialising with n of them compiles exactly while
// the aggregate has at least n fields.
struct AnyField {
  // Needs no body, since the conversion is used only inside a requires-expression, which is never
  // evaluated.
  template <typename Field> constexpr operator Field &&() const noexcept;
};

// Tries one more initialiser per step until the braces no longer compile. With two fields, one and
// two initialisers compile, three do not, and the result is 2.
template <typename Aggregate, typename... Fields> constexpr std::size_t aggregateFieldCount() {
  if constexpr (requires { Aggregate{Fields{}..., AnyField{}}; }) {
    return aggregateFieldCount<Aggregate, Fields..., AnyField>();
  } else {
    return sizeof...(Fields);
  }
}

// bool counts as arithmetic in C++, so it is excluded by hand; otherwise switches would need a
// range.
template <typename Value>
constexpr bool isNumber = std::is_arithmetic_v<Value> && !std::is_same_v<Value, bool>;

} // namespace

TEST(SettingFields, EveryFieldOfTheSettingsHasExactlyOneRowWithTheUsesItsKindNeeds) {
  std::size_t rows = 0;
  QSet<QString> keys;
  RenderSettings marked;
  visitSettingFields([&](const auto &field) {
    ++rows;
    const QString key = QString::fromLatin1(field.key);
    EXPECT_FALSE(keys.contains(key)) << "key twice: " << key.toStdString();
    keys.insert(key);
    using Value = std::remove_cvref_t<decltype(marked.*field.member)>;
    if constexpr (isNumber<Value>) {
      EXPECT_TRUE(field.range) << key.toStdString() << " is a number without a range";
    } else {
      EXPECT_FALSE(field.range) << key.toStdString() << " has a range but is no number";
    }
    if constexpr (!std::is_same_v<Value, std::optional<QString>>) {
      EXPECT_FALSE(field.isPath) << key.toStdString();
    }
  });
  // Together with the check for repeated keys, this ties the table to the struct: a missing row
  // makes the count too small, an extra one too large.
  EXPECT_EQ(rows, aggregateFieldCount<RenderSettings>())
      << "every field of the settings needs its row, and no field two";
  EXPECT_EQ(persistedSettingsKeys().size(), qsizetype(rows));
}

TEST(SettingFields, EveryRawValueOfEveryOptionIsStoredAndReadBackAndAnyOtherTextIsNamed) {
  visitSettingFields([](const auto &field) {
    using Value = std::remove_cvref_t<decltype(RenderSettings{}.*field.member)>;
    if constexpr (RawValueEnum<Value>) {
      const QString key = QString::fromLatin1(field.key);
      for (const Value option : allCases<Value>()) {
        SCOPED_TRACE(key.toStdString() + " = " + rawValue(option).toStdString());
        RenderSettings settings;
        settings.*field.member = option;
        const QJsonObject stored = persistedSettingsObject(settings);
        EXPECT_EQ(stored.value(key).toString(), rawValue(option));
        QString error;
        EXPECT_EQ(settingsFromPersistedObject(stored, &error), settings) << error.toStdString();

        QJsonObject changed = stored;
        // The added question mark keeps the text from matching even where the raw value is already
        // lower case.
        changed[key] = rawValue(option).toLower() + QStringLiteral("?");
        EXPECT_FALSE(settingsFromPersistedObject(changed, &error));
        EXPECT_TRUE(error.contains(QLatin1Char('"') + key + QLatin1Char('"')))
            << error.toStdString();
        // The closing quote matters: the refused text ends in "?" before its quote, so merely
        // echoing it cannot satisfy this check.
        EXPECT_TRUE(error.contains(QLatin1Char('"') + rawValue(option) + QLatin1Char('"')))
            << "the message lists the allowed raw values: " << error.toStdString();
      }
    }
  });
}

TEST(SettingFields, EveryValueOutsideItsRangeIsRefusedNamingTheKey) {
  visitSettingFields([](const auto &field) {
    using Value = std::remove_cvref_t<decltype(RenderSettings{}.*field.member)>;
    if constexpr (isNumber<Value>) {
      const QString key = QString::fromLatin1(field.key);
      SCOPED_TRACE(key.toStdString());
      RenderSettings settings;
      EXPECT_FALSE(outOfRangeMessage(settings)) << "the defaults are inside every range";
      // One step above the maximum is the nearest refused value: a range up to 10 with step 1 is
      // tried with 11.
      settings.*field.member = Value(field.range->maximum + field.range->step);
      const std::optional<QString> message = outOfRangeMessage(settings);
      ASSERT_TRUE(message);
      EXPECT_TRUE(message->contains(key)) << message->toStdString();
      EXPECT_EQ(settingRange(key)->maximum, field.range->maximum);
    }
  });
}
