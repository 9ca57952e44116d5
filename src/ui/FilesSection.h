#pragma once

#include "ui/SettingsSection.h"

class ChoiceRow;
class PickerRow;
class QPushButton;

// "Dateien": the render mode, the input folder, the output file and loading a project.
class FilesSection : public SettingsSection {
  Q_OBJECT

public:
  FilesSection(SettingsBinding *binding, QWidget *parent = nullptr);

  ChoiceRow *modeRow() const { return mode_; }
  PickerRow *inputRow() const { return input_; }
  PickerRow *outputRow() const { return output_; }
  QPushButton *projectButton() const { return project_; }

signals:
  void inputFolderRequested();
  void outputFileRequested();
  void projectFileRequested();

protected:
  void refresh(const RenderSettings &settings) override;

private:
  ChoiceRow *mode_;
  PickerRow *input_;
  PickerRow *output_;
  QPushButton *project_;
};

// The text a path row shows: the path, or "Nicht gewählt".
QString chosenPathText(const std::optional<QString> &path);
