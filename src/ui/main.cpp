/*
 * Sets up Qt, hands over the arguments after the program name and runs the event loop.
 */
#include "ui/MiravelApp.h"

#include <QApplication>

int main(int argc, char **argv) {
  QApplication application(argc, argv);
  configureApplication();
  MiravelApp app(QApplication::arguments().mid(1));
  app.show();
  return application.exec();
}
