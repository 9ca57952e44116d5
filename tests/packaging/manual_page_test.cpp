/*
 * Holds a roff manual page against what the program's own functions report. The fixture reads the
 * page afresh for each test and reduces it to nearly plain text. From there entryNames collects
 * the headings of one section, to be compared as a set with names from the help text or the
 * settings keys, while entryText fetches the body of one entry, to be searched for choices,
 * defaults or ranges. Section names and the word "Vorgabe" are matched literally, so rewording
 * them in the page breaks the tests.
 */
#include "packaging/ProgramWords.h"

#include "settings/PersistedRenderSettings.h"
#include "settings/RenderOptions.h"
#include "settings/SettingRanges.h"

#include "support/TestApplication.h"

#include <QFile>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

// The manual page is written by hand; these tests hold it to what the program accepts, so that a
// new option, settings key or exit status fails here until the page (data/man/miravel-render.1.in)
// describes it.

namespace {

// The page's source with roff's font changes, minus signs and no-break marks turned back into
// plain text.
QString manualPageSource() {
  QFile file(QStringLiteral(MIRAVEL_MANUAL_PAGE));
  // An unreadable page is recorded as a failure without ending the test, which then goes on with
  // an empty text.
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read " << MIRAVEL_MANUAL_PAGE;
    return {};
  }
  static const QRegularExpression fontChange(QStringLiteral("\\\\f[A-Z]"));
  // For example "\fB\-\-set\fR" becomes "--set". The quote escapes "\(Bq" and "\(lq" stay in,
  // because the tests of choices and defaults look for them.
  return QString::fromUtf8(file.readAll())
      .remove(fontChange)
      .replace(QStringLiteral("\\-"), QStringLiteral("-"))
      .remove(QStringLiteral("\\%"));
}

// The first word of each entry (the line after ".TP") of one ".SH" section.
std::set<std::string> entryNames(const QString &page, const QString &section) {
  const QStringList lines = page.split(QLatin1Char('\n'));
  std::set<std::string> names;
  bool inSection = false;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (lines[i].startsWith(QLatin1String(".SH "))) {
      // Each section heading decides anew, so the next one ends the wanted section. The title must
      // match as a whole.
      inSection = lines[i].mid(4).trimmed() == section;
      continue;
    }
    if (inSection && lines[i] == QLatin1String(".TP") && i + 1 < lines.size()) {
      QStringList words = lines[i + 1].split(QLatin1Char(' '), Qt::SkipEmptyParts);
      // A heading line may start with a font macro, which is not the name: ".B --set" yields
      // "--set", and so does a bare "--set".
      if (!words.isEmpty() && words.first().startsWith(QLatin1Char('.'))) {
        words.removeFirst();
      }
      if (!words.isEmpty()) {
        names.insert(words.first().remove(QLatin1Char('"')).toStdString());
      }
    }
  }
  return names;
}

// The text of the entry whose heading is `name`, joined to one line without font macros.
QString entryText(const QString &page, const QString &name) {
  const QStringList lines = page.split(QLatin1Char('\n'));
  QStringList entry;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    // The blank before the name keeps "Mode" from matching "renderMode", and means that a heading
    // needs a macro or another word in front. When no heading matches, the result is empty and the
    // callers' searches find nothing.
    if (lines[i - 1] != QLatin1String(".TP") || !lines[i].endsWith(QLatin1Char(' ') + name)) {
      continue;
    }
    for (qsizetype j = i + 1; j < lines.size() && !lines[j].startsWith(QLatin1String(".TP")) &&
                              !lines[j].startsWith(QLatin1String(".SH"));
         ++j) {
      static const QRegularExpression fontMacro(QStringLiteral("^\\.(B|BR|I|IR|BI) "));
      entry.append(QString(lines[j]).remove(fontMacro));
    }
  }
  // Joining with blanks lets a phrase that wraps in the source be found: "Vorgabe" at the end of
  // one line and "20" on the next read "Vorgabe 20".
  return entry.join(QLatin1Char(' '));
}

// The values come from allCases, so a case added there is demanded of the page without a change
// here.
template <typename Enum> QStringList rawValues() {
  QStringList values;
  for (const Enum value : allCases<Enum>()) {
    values.append(rawValue(value));
  }
  return values;
}

// The exit statuses in the paragraph of --help that begins "Exit-Status:".
std::set<std::string> helpExitStatuses(const QString &help) {
  const qsizetype start = help.indexOf(QStringLiteral("Exit-Status:"));
  if (start < 0) {
    ADD_FAILURE() << "--help names no exit statuses";
    return {};
  }
  const qsizetype end = help.indexOf(QStringLiteral("\n\n"), start);
  static const QRegularExpression status(QStringLiteral("\\b\\d+\\b"));
  std::set<std::string> statuses;
  // Every whole number in the paragraph counts as a status, so its prose must not contain other
  // numbers. Digits inside a word, as in "x264", are passed over.
  for (const QRegularExpressionMatch &match : status.globalMatch(help.mid(start, end - start))) {
    statuses.insert(match.captured().toStdString());
  }
  return statuses;
}

std::set<std::string> toSet(const QStringList &texts) {
  std::set<std::string> set;
  for (const QString &text : texts) {
    set.insert(text.toStdString());
  }
  return set;
}

// The page is a member initialiser, so it is read while the fixture is constructed, before SetUp
// runs.
class ManualPageTest : public ::testing::Test {
protected:
  void SetUp() override { ensureCoreApplication(); }

  const QString page = manualPageSource();
};

} // namespace

TEST_F(ManualPageTest, DescribesEveryOptionOfHelpAndNoOther) {
  const std::set<std::string> helpOptions = optionNames(renderHelpText());
  // Without this check, two empty sets would compare as equal and the test would pass having
  // compared nothing.
  ASSERT_FALSE(helpOptions.empty());
  const std::set<std::string> entries = entryNames(page, QStringLiteral("OPTIONEN"));
  EXPECT_EQ(entries, helpOptions) << "OPTIONEN of " MIRAVEL_MANUAL_PAGE " against --help:"
                                  << differences(entries, helpOptions);
  // The second comparison covers the whole page, so an example or a cross-reference can't mention
  // an option that the help text lacks.
  const std::set<std::string> mentioned = optionNames(page);
  EXPECT_EQ(mentioned, helpOptions) << "options anywhere in " MIRAVEL_MANUAL_PAGE " against --help:"
                                    << differences(mentioned, helpOptions);
}

TEST_F(ManualPageTest, DescribesEverySettingsKeyThatSetAccepts) {
  const std::set<std::string> entries = entryNames(page, QStringLiteral("EINSTELLUNGEN"));
  const std::set<std::string> keys = toSet(persistedSettingsKeys());
  EXPECT_EQ(entries, keys) << "EINSTELLUNGEN of " MIRAVEL_MANUAL_PAGE " against the keys of --set:"
                           << differences(entries, keys);
}

TEST_F(ManualPageTest, NamesEveryChoiceOfTheChoiceKeys) {
  // The keys are listed by hand: a new setting with fixed choices needs a line here, while new
  // values of a listed enum are picked up by rawValues.
  const std::vector<std::pair<QString, QStringList>> choiceKeys{
      {QStringLiteral("renderMode"), rawValues<RenderMode>()},
      {QStringLiteral("outputFormat"), rawValues<OutputFormat>()},
      {QStringLiteral("sortMode"), rawValues<SortMode>()},
      {QStringLiteral("duplicateClipSelection"), rawValues<DuplicateClipSelection>()},
      {QStringLiteral("videoEncoder"), rawValues<VideoEncoder>()},
      {QStringLiteral("stabilizationMethod"), rawValues<StabilizationMethod>()},
      {QStringLiteral("stabilizationStrength"), rawValues<StabilizationStrength>()},
      {QStringLiteral("captionMode"), rawValues<CaptionMode>()},
      {QStringLiteral("captionPosition"), rawValues<CaptionPosition>()},
  };
  for (const auto &[key, values] : choiceKeys) {
    const QString text = entryText(page, key);
    for (const QString &value : values) {
      // The value must stand between the page's quote escapes, so a longer word that merely
      // contains it doesn't count.
      EXPECT_TRUE(text.contains(QStringLiteral("\\(Bq") + value + QStringLiteral("\\(lq")))
          << MIRAVEL_MANUAL_PAGE " does not name \"" << value.toStdString() << "\" under "
          << key.toStdString();
    }
  }
}

// Every key with a default names it: "Vorgabe 20", "true (Vorgabe)" or a choice "(Vorgabe)".
TEST_F(ManualPageTest, NamesTheDefaultOfEveryKeyThatHasOne) {
  const QJsonObject defaults = persistedSettingsObject(RenderSettings{});
  for (auto field = defaults.begin(); field != defaults.end(); ++field) {
    const QJsonValue value = field.value();
    // QString::number drops trailing zeros, so a default of 20.0 is looked for as "20" and one of
    // 0.5 as "0.5".
    const QString text = value.isString() ? value.toString()
                         : value.isBool() ? QString::fromLatin1(value.toBool() ? "true" : "false")
                                          : QString::number(value.toDouble());
    // Escaping makes the point in "0.5" match only a point.
    const QString quoted = QRegularExpression::escape(text);
    // The three forms are "Vorgabe 20", "20 (Vorgabe)" and the quoted choice followed by
    // "(Vorgabe)". The lookahead keeps a default of 2 from being satisfied by "Vorgabe 20".
    const QRegularExpression stated(
        QStringLiteral("(Vorgabe %1|%1 \\(Vorgabe\\)|\\\\\\(Bq%1\\\\\\(lq "
                       "\\(Vorgabe\\))(?![0-9])")
            .arg(quoted));
    EXPECT_TRUE(entryText(page, field.key()).contains(stated))
        << MIRAVEL_MANUAL_PAGE " does not give " << text.toStdString() << " as the default of "
        << field.key().toStdString();
  }
}

// Every key with a range states its allowed values as the command line's message does.
TEST_F(ManualPageTest, NamesTheRangeOfEveryKeyThatHasOne) {
  for (const QString &key : persistedSettingsKeys()) {
    const std::optional<SettingRange> range = settingRange(key);
    if (!range) {
      continue;
    }
    const QString stated = range->allowedText();
    // The page must contain the range text word for word, apart from line breaks and font macros.
    EXPECT_TRUE(entryText(page, key).contains(stated))
        << MIRAVEL_MANUAL_PAGE " does not say \"" << stated.toStdString() << "\" under "
        << key.toStdString();
  }
}

TEST_F(ManualPageTest, NamesTheExitStatusesOfHelp) {
  const std::set<std::string> statuses = helpExitStatuses(renderHelpText());
  // Guards against a help paragraph without numbers, and stops here when helpExitStatuses has
  // already reported a missing one.
  ASSERT_FALSE(statuses.empty());
  const std::set<std::string> entries = entryNames(page, QStringLiteral("EXIT-STATUS"));
  EXPECT_EQ(entries, statuses) << "EXIT-STATUS of " MIRAVEL_MANUAL_PAGE " against --help:"
                               << differences(entries, statuses);
}
