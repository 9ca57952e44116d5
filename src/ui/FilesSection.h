#pragma once

#include "ui/SettingsSection.h"

class ChoiceRow;
class PickerRow;
class QCheckBox;
class QPushButton;

// "Dateien": the render mode, the input folder, whether its photos join the video film and whether
// their stills zoom, the output file and loading a project.
class FilesSection : public SettingsSection {
  Q_OBJECT

public:
  FilesSection(SettingsBinding *binding, QWidget *parent = nullptr);

  ChoiceRow *modeRow() const { return mode_; }
  PickerRow *inputRow() const { return input_; }
  QCheckBox *photosToggle() const { return photos_; }
  QCheckBox *photoZoomToggle() const { return photoZoom_; }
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
  QCheckBox *photos_;
  QCheckBox *photoZoom_;
  PickerRow *output_;
  QPushButton *project_;
};

// The text a path row shows: the path, or "Nicht gewählt".
QString chosenPathText(const std::optional<QString> &path);
