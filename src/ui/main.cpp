#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv) {
  QCoreApplication application(argc, argv);
  QTextStream(stdout) << "Miravel: das Fenster folgt; bis dahin rendert miravel-render.\n";
  return 0;
}
