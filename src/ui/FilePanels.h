#pragma once

#include "ui/ToolsSection.h"

#include <QString>

#include <optional>

class QWidget;

// The open and save panels of the settings form. Each returns the chosen path, or none when the
// user cancelled. The window's tests put panels of their own in place of the standard ones.
class FilePanels {
public:
  virtual ~FilePanels() = default;

  virtual std::optional<QString> chooseInputFolder(QWidget *parent) = 0;
  // `proposedPath` is the current output file, or the proposed name alone.
  virtual std::optional<QString> chooseOutputFile(QWidget *parent, const QString &proposedPath) = 0;
  // `startFolder` may be empty: then the system decides where the panel opens.
  virtual std::optional<QString> chooseProjectFile(QWidget *parent, const QString &startFolder) = 0;
  virtual std::optional<QString> chooseTool(QWidget *parent, ExternalTool tool) = 0;
};

// The desktop's standard panels, application-modal.
class StandardFilePanels : public FilePanels {
public:
  std::optional<QString> chooseInputFolder(QWidget *parent) override;
  std::optional<QString> chooseOutputFile(QWidget *parent, const QString &proposedPath) override;
  std::optional<QString> chooseProjectFile(QWidget *parent, const QString &startFolder) override;
  std::optional<QString> chooseTool(QWidget *parent, ExternalTool tool) override;
};

// What the save panel proposes: the current output file, or "Nelvo_Miravel.mp4" when none.
QString proposedOutputPath(const std::optional<QString> &currentOutputFile);

// A chosen file name without an extension gets ".mp4"; any other extension stays.
QString withDefaultMp4Extension(const QString &path);
