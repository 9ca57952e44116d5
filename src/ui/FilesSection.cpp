/*
 * Builds the group for the render mode, the input and output paths, the photo options and the
 * project button. The mode and the two toggles are written straight to the settings. The paths are
 * not: their buttons only emit request signals, and a new path appears when refresh() runs with
 * the changed settings. Because refresh() touches every row except the project button, follow()
 * comes after all of them are made.
 */
#include "ui/FilesSection.h"

#include "ui/ChoiceRow.h"
#include "ui/PickerRow.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>

// Converts the separators for display only; the stored path keeps Qt's forward slashes.
QString chosenPathText(const std::optional<QString> &path) {
  return path ? QDir::toNativeSeparators(*path) : QStringLiteral("Nicht gewählt");
}

// The two photo toggles start as null because addToggle() places its row as well as creating it.
// Making them in the body, between the input and output rows, gives them that position.
FilesSection::FilesSection(SettingsBinding *binding, QWidget *parent)
    : SettingsSection(QStringLiteral("Dateien"), binding, parent),
      mode_(new ChoiceRow(QStringLiteral("Modus"), optionLabels<RenderMode>(), this)),
      input_(new PickerRow(QStringLiteral("Input-Ordner"), QStringLiteral("Auswählen"), this)),
      photos_(nullptr), photoZoom_(nullptr),
      output_(
          new PickerRow(QStringLiteral("Output-Datei"), QStringLiteral("Speichern unter"), this)),
      project_(new QPushButton(QStringLiteral("Projekt laden"), this)) {
  mode_->setToolTip(QStringLiteral(
      "Video-Zeitraffer verarbeitet MOV/MP4-Clips. Foto-Morphing nutzt Bilder aus dem "
      "Input-Ordner oder extrahiert passende Standbilder aus Videos und erzeugt Landmark-basierte "
      "Morph-Übergänge."));
  output_->setToolTip(QStringLiteral("Ziel-MP4. Neben dieser Datei legt Miravel ein "
                                     "Render-Protokoll mit den ausgeführten Schritten an."));
  project_->setToolTip(QStringLiteral("Lädt eine gespeicherte .miravel-project.json, inklusive "
                                      "Segmentfenstern und Variantenwahl."));

  // The index counts in the order of optionLabels<RenderMode>(). optionAt() here and optionIndex()
  // in refresh() have to follow that same order, or the row would show one mode and store another.
  connect(mode_, &ChoiceRow::choiceEdited, this, [this](int index) {
    edit([&](RenderSettings &s) { s.renderMode = optionAt<RenderMode>(index); });
  });
  // Signals are connected to signals, so this class opens no panel itself and needs no slot for
  // the three requests.
  connect(input_, &PickerRow::buttonClicked, this, &FilesSection::inputFolderRequested);
  connect(output_, &PickerRow::buttonClicked, this, &FilesSection::outputFileRequested);
  connect(project_, &QPushButton::clicked, this, &FilesSection::projectFileRequested);

  addRow(mode_);
  addRow(input_);
  photos_ = addToggle(
      QStringLiteral("Fotos als Standbilder einbeziehen"),
      QStringLiteral("Nimmt die Fotos des Input-Ordners (JPEG, PNG, HEIC, TIFF) als kurze "
                     "Standbilder in den Video-Zeitraffer auf, nach Aufnahmedatum zwischen den "
                     "Videos. Mit Gesichtsnormalisierung bekommt das Gesicht dieselbe Größe und "
                     "Lage wie in den Videos. Fotos vom Tag eines Videos werden Varianten dieses "
                     "Tages."),
      &RenderSettings::includePhotos);
  photoZoom_ = addToggle(
      QStringLiteral("Leichter Zoom auf Standbildern"),
      QStringLiteral("Ein Foto steht nicht starr im Film: Über die Dauer seines Clips fährt das "
                     "Bild langsam und gleichmäßig um etwa 8 % näher an das Gesicht heran, ohne "
                     "erkanntes Gesicht an die Bildmitte. Videos bleiben unverändert."),
      &RenderSettings::photoZoom);
  addRow(output_);
  addRow(project_);
  follow();
}

void FilesSection::refresh(const RenderSettings &settings) {
  mode_->setCurrentIndex(optionIndex(settings.renderMode));
  input_->setValueText(chosenPathText(settings.inputFolder));
  output_->setValueText(chosenPathText(settings.outputFile));
  showChecked(photos_, settings.includePhotos);
  // The photo morph reads the folder's photos anyway.
  photos_->setEnabled(settings.renderMode != RenderMode::photoMorphing);
  showChecked(photoZoom_, settings.photoZoom);
  // Reads the state set on photos_ just above, so that line must come first. In photo morphing the
  // zoom is off even with includePhotos true; in the other mode it follows includePhotos. The
  // stored photoZoom is left as it is in both cases.
  photoZoom_->setEnabled(photos_->isEnabled() && settings.includePhotos);
  // Set at every refresh, unlike the tooltips in the constructor, because what the input folder
  // should contain depends on the mode.
  input_->setToolTip(
      settings.renderMode == RenderMode::photoMorphing
          ? QStringLiteral("Ordner mit chronologisch sortierten Bildern oder Videos. Wenn keine "
                           "Bilder gefunden werden, extrahiert Miravel Standbilder aus den Videos.")
          : QStringLiteral("Ordner mit den chronologisch sortierten Quellvideos. Die gewählte "
                           "Output-Datei wird automatisch aus der Input-Liste ausgeschlossen."));
}
