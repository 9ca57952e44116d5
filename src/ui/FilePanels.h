#pragma once

#include "settings/RenderSettings.h"
#include "ui/ToolsSection.h"

#include <QString>

#include <optional>

class QWidget;

// The open and save panels of the settings form. Each returns the chosen path, or none when the
// user cancelled. The window's tests put panels of their own in place of the standard ones.
class FilePanels {
public:
  virtual ~FilePanels() = default;

  virtual std::optional<QString> chooseInputFolder(QWidget *parent, const QString &startFolder) = 0;
  // `proposedPath` is the current output file, or the proposed name alone.
  virtual std::optional<QString> chooseOutputFile(QWidget *parent, const QString &proposedPath) = 0;
  virtual std::optional<QString> chooseProjectFile(QWidget *parent, const QString &startFolder) = 0;
  virtual std::optional<QString> chooseTool(QWidget *parent, ExternalTool tool) = 0;
};

// The desktop's standard panels, application-modal.
class StandardFilePanels : public FilePanels {
public:
  std::optional<QString> chooseInputFolder(QWidget *parent, const QString &startFolder) override;
  std::optional<QString> chooseOutputFile(QWidget *parent, const QString &proposedPath) override;
  std::optional<QString> chooseProjectFile(QWidget *parent, const QString &startFolder) override;
  std::optional<QString> chooseTool(QWidget *parent, ExternalTool tool) override;
};

// Where the panels open: where the user's work is rather than the program's working folder. The
// input panel starts in the input folder, the project panel beside the film, each falling back to
// the other and then to the home folder.
QString inputPanelFolder(const RenderSettings &settings);
QString projectPanelFolder(const RenderSettings &settings);

// What the save panel proposes: the current output file, or "Nelvo_Miravel.mp4" beside the input
// folder (in the home folder without one). Not inside it: the film and its cache would otherwise
// sit among the videos they are made of.
QString proposedOutputPath(const RenderSettings &settings);

// A chosen file name without an extension gets ".mp4"; any other extension stays.
QString withDefaultMp4Extension(const QString &path);
