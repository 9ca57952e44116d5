#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv) {
  QCoreApplication application(argc, argv);
  QTextStream(stdout) << "miravel-render: noch nicht verfügbar.\n";
  return 0;
}
