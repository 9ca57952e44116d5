#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

// One QApplication for every test of an executable, German number texts, and a settings folder
// of its own so that no test reads or writes the user's real settings.
class WidgetTestEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    configFolder_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", configFolder_->path().toUtf8());
    // A bus nobody listens on: renders that end in a window without focus must not reach the
    // notifications of the desktop running the tests.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + configFolder_->filePath("no-bus").toUtf8());
    static int argc = 1;
    static char name[] = "miravel-ui-test";
    static char *argv[] = {name, nullptr};
    application_ = std::make_unique<QApplication>(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  }

  void TearDown() override {
    application_.reset();
    configFolder_.reset();
  }

  static QString configFolder() { return qEnvironmentVariable("XDG_CONFIG_HOME"); }

private:
  std::unique_ptr<QTemporaryDir> configFolder_;
  std::unique_ptr<QApplication> application_;
};

inline ::testing::Environment *const widgetTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

// Saves a picture of `widget` for looking at by hand: into the folder MIRAVEL_SCREENSHOT_DIR
// names, else into the temporary folder (the build's own under ctest), never over files of the
// system's /tmp.
inline void saveScreenshot(QWidget *widget, const QString &name) {
  // Layouts settle in posted events; without them the picture shows the previous sizes.
  QApplication::processEvents();
  const QString folder = qEnvironmentVariable("MIRAVEL_SCREENSHOT_DIR", QDir::tempPath());
  widget->grab().save(QStringLiteral("%1/miravel-ui-%2.png").arg(folder, name));
}
