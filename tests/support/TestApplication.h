#pragma once

#include <QCoreApplication>

// Tests link GoogleTest's own main, so a test that needs Qt's event loop creates the application
// object on first use.
inline QCoreApplication &ensureCoreApplication() {
  if (QCoreApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "miravel-tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
  }
  return *QCoreApplication::instance();
}
