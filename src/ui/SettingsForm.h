#pragma once

#include <QWidget>

#include <array>

class ActionSection;
class CaptionMusicSection;
class FaceSection;
class FilesSection;
class OutputSection;
class ParametersSection;
class SettingsBinding;
class SettingsSection;
class StabilizationSection;
class ToolsSection;

// The left pane: the seven settings sections and, below them, the action section.
class SettingsForm : public QWidget {
  Q_OBJECT

public:
  SettingsForm(SettingsBinding *binding, QWidget *parent = nullptr);

  // While a render runs every settings section refuses input; the actions stay usable.
  void setRunning(bool running);

  FilesSection *files() const { return files_; }
  ToolsSection *tools() const { return tools_; }
  ParametersSection *parameters() const { return parameters_; }
  OutputSection *output() const { return output_; }
  StabilizationSection *stabilization() const { return stabilization_; }
  FaceSection *face() const { return face_; }
  CaptionMusicSection *captionMusic() const { return captionMusic_; }
  ActionSection *actions() const { return actions_; }
  std::array<SettingsSection *, 7> sections() const;

private:
  FilesSection *files_;
  ToolsSection *tools_;
  ParametersSection *parameters_;
  OutputSection *output_;
  StabilizationSection *stabilization_;
  FaceSection *face_;
  CaptionMusicSection *captionMusic_;
  ActionSection *actions_;
};
