#include "WidgetTestEnvironment.h"

#include "ui/MiravelApp.h"
#include "ui/ReviewPanel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QShortcut>

#include <gtest/gtest.h>

#include <map>

// The window's manual page is written by hand; these tests hold it to the window, so that a new
// button of the review or a new key fails here until miravel(1) describes it.

namespace {

// The page's source with roff's quotes, minus signs and no-break marks turned into plain text.
QString windowManualPage() {
  QFile file(QStringLiteral(MIRAVEL_WINDOW_MANUAL_PAGE));
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read " << MIRAVEL_WINDOW_MANUAL_PAGE;
    return {};
  }
  return QString::fromUtf8(file.readAll())
      .replace(QStringLiteral("\\(Bq"), QStringLiteral("„"))
      .replace(QStringLiteral("\\(lq"), QStringLiteral("“"))
      .replace(QStringLiteral("\\-"), QStringLiteral("-"))
      .remove(QStringLiteral("\\%"));
}

// The page's German name of each key the window answers to; a key missing here is one the page
// does not describe yet.
const std::map<QString, QString> &germanKeyNames() {
  static const std::map<QString, QString> names{
      {QStringLiteral("Ctrl+Return"), QStringLiteral("Strg+Eingabe")},
      {QStringLiteral("Ctrl+Enter"), QStringLiteral("Strg+Eingabe")},
      {QStringLiteral("Ctrl+Q"), QStringLiteral("Strg+Q")},
  };
  return names;
}

} // namespace

TEST(WindowManualPage, NamesEveryButtonOfTheReview) {
  const QString page = windowManualPage();
  ReviewPanel panel;
  const QList<QAbstractButton *> buttons = panel.findChildren<QAbstractButton *>();
  ASSERT_FALSE(buttons.isEmpty());
  for (const QAbstractButton *button : buttons) {
    const QString text = button->text().remove(QLatin1Char('&'));
    if (text.isEmpty()) {
      continue;
    }
    EXPECT_TRUE(page.contains(QStringLiteral("„") + text + QStringLiteral("“")))
        << "miravel(1) does not name the review's button \"" << text.toStdString() << '"';
  }
}

TEST(WindowManualPage, DescribesEveryKeyOfTheWindowInItsKeyboardSection) {
  const QString page = windowManualPage();
  const qsizetype keyboard = page.indexOf(QStringLiteral(".SH TASTATUR"));
  ASSERT_GE(keyboard, 0) << "miravel(1) has no keyboard section";
  const QString keyboardSection =
      page.mid(keyboard, page.indexOf(QStringLiteral(".SH "), keyboard + 1) - keyboard);
  MiravelApp app;
  QList<QKeySequence> keys;
  for (QWidget *window : QApplication::topLevelWidgets()) {
    for (const QShortcut *shortcut : window->findChildren<QShortcut *>()) {
      keys.append(shortcut->key());
    }
    for (const QAction *action : window->findChildren<QAction *>()) {
      keys.append(action->shortcuts());
    }
  }
  ASSERT_FALSE(keys.isEmpty());
  for (const QKeySequence &key : keys) {
    if (key.isEmpty()) {
      continue;
    }
    const QString portable = key.toString(QKeySequence::PortableText);
    const auto name = germanKeyNames().find(portable);
    ASSERT_NE(name, germanKeyNames().end()) << "the window answers to " << portable.toStdString()
                                            << ", which miravel(1) does not describe";
    EXPECT_TRUE(keyboardSection.contains(QStringLiteral(".B ") + name->second))
        << name->second.toStdString();
  }
}
