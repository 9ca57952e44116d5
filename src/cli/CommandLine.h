#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// What the user asked miravel-render to do.
struct CommandLine {
  std::optional<QString> settingsFile;
  std::optional<QString> inputFolder;
  std::optional<QString> outputFile;
  std::vector<std::pair<QString, QString>> settingOverrides;
  std::optional<QString> projectFile;
  std::vector<std::pair<qint64, double>> segmentMoves;
  std::vector<std::pair<qint64, QString>> variantSwitches;
  bool confirm = false;
  // Takes the new videos of the project's input folder (or of `inputFolder`) in before rendering.
  bool update = false;
  bool help = false;
  bool version = false;
};

// Reads the arguments (without the program name). On a mistake none, with a German message.
std::optional<CommandLine> parseCommandLine(const QStringList &arguments, QString *error);

// The German usage text of --help.
QString usageText();
