/*
 * Entry point that turns arguments into an exit status. A parse failure goes to stderr with the
 * usage status; help, then version, print to stdout and finish early, and anything else is handed
 * to runRenderCommand, whose status is returned unchanged.
 */
#include "cli/CommandLine.h"
#include "cli/RenderCommand.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("miravel-render"));
  QCoreApplication::setApplicationVersion(QStringLiteral(MIRAVEL_VERSION));

  QString error;
  const std::optional<CommandLine> line =
      parseCommandLine(QCoreApplication::arguments().mid(1), &error);
  if (!line) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return exitUsage;
  }
  if (line->help) {
    std::fputs(usageText().toUtf8().constData(), stdout);
    return exitFinished;
  }
  if (line->version) {
    std::printf("miravel-render %s\n", MIRAVEL_VERSION);
    return exitFinished;
  }
  return runRenderCommand(*line, stdout, stderr);
}
