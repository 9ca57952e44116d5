/*
 * Builds the stabilisation controls and binds each to one field of the settings. User input goes
 * out through `edit`; values come back through `refresh`, which also works out which controls are
 * enabled or visible. Because the section's own edits return the same way, choosing another method
 * updates the anchor switch at once, with no direct connection between the controls.
 */
#include "ui/StabilizationSection.h"

#include "settings/SettingRanges.h"
#include "ui/ChoiceRow.h"
#include "ui/PercentSliderRow.h"

#include <QCheckBox>

StabilizationSection::StabilizationSection(SettingsBinding *binding, QWidget *parent)
    : SettingsSection(QStringLiteral("Stabilisierung"), binding, parent) {
  // `addToggle` also adds the row and connects it to the field, so nothing more is wired up here.
  enabled_ =
      addToggle(QStringLiteral("Stabilisierung aktivieren"),
                QStringLiteral("Stabilisiert globale Kamerabewegung. Das ist getrennt von "
                               "Face Size Normalization und folgt nicht gezielt Gesichtern."),
                &RenderSettings::stabilizationEnabled);

  // The row deals in positions, not enum values. Labels, `optionAt` and `optionIndex` must
  // therefore agree on the order of the options, or the row would show one method and store
  // another.
  method_ = new ChoiceRow(QStringLiteral("Methode"), optionLabels<StabilizationMethod>(), this);
  method_->setToolTip(QStringLiteral("VidStab ist bevorzugt und nutzt Analyse plus Transform. "
                                     "Deshake ist schnellerer Fallback ohne getrennten "
                                     "Analyse-Pass."));
  connect(method_, &ChoiceRow::choiceEdited, this, [this](int index) {
    edit([&](RenderSettings &s) { s.stabilizationMethod = optionAt<StabilizationMethod>(index); });
  });
  addRow(method_);

  strength_ = new ChoiceRow(QStringLiteral("Stärke"), optionLabels<StabilizationStrength>(), this);
  strength_->setToolTip(QStringLiteral("Stärkere Werte glätten mehr Bewegung, können aber stärker "
                                       "zoomen/croppen oder schwimmender wirken."));
  connect(strength_, &ChoiceRow::choiceEdited, this, [this](int index) {
    edit([&](RenderSettings &s) {
      s.stabilizationStrength = optionAt<StabilizationStrength>(index);
    });
  });
  addRow(strength_);

  anchor_ = addToggle(QStringLiteral("Auf Hintergrundpunkt fokussieren"),
                      QStringLiteral("Beschränkt nur die VidStab-Analyse auf einen Bereich um "
                                     "einen festen Hintergrundpunkt. Der Transform bleibt auf dem "
                                     "vollen Bild."),
                      &RenderSettings::stabilizationAnchorEnabled);
  // Each slider names its setting twice: the member pointer says where the value is written, the
  // key says which range applies. The two must refer to the same setting.
  anchorX_ = addPercentSlider(QStringLiteral("Punkt X"),
                              QStringLiteral("Horizontale Position des festen Hintergrundpunkts "
                                             "im Bild. 0% links, 100% rechts."),
                              &RenderSettings::stabilizationAnchorX,
                              QStringLiteral("stabilizationAnchorX"));
  anchorY_ = addPercentSlider(QStringLiteral("Punkt Y"),
                              QStringLiteral("Vertikale Position des festen Hintergrundpunkts im "
                                             "Bild. 0% oben, 100% unten."),
                              &RenderSettings::stabilizationAnchorY,
                              QStringLiteral("stabilizationAnchorY"));
  anchorSize_ = addPercentSlider(QStringLiteral("Analysebereich"),
                                 QStringLiteral("Größe des Bereichs um den Hintergrundpunkt, den "
                                                "VidStab zur Bewegungsanalyse verwendet."),
                                 &RenderSettings::stabilizationAnchorSize,
                                 QStringLiteral("stabilizationAnchorSize"));
  // Has to stay last: the first `refresh` runs inside this call and uses every control created
  // above.
  follow();
}

PercentSliderRow *StabilizationSection::addPercentSlider(const QString &title, const QString &help,
                                                         double RenderSettings::*field,
                                                         const QString &key) {
  // `key` must be one that has a range, because the result is dereferenced directly.
  const SettingRange range = *settingRange(key);
  auto *row = new PercentSliderRow(title, range.minimum, range.maximum, this);
  row->setToolTip(help);
  // The slider's value is stored as it arrives, without conversion, so the field and the range
  // share one scale. `field` is copied into the lambda because it is used long after this method
  // returns.
  connect(row, &PercentSliderRow::valueEdited, this, [this, field](double fraction) {
    edit([&](RenderSettings &s) { s.*field = fraction; });
  });
  addRow(row);
  return row;
}

void StabilizationSection::refresh(const RenderSettings &settings) {
  showChecked(enabled_, settings.stabilizationEnabled);
  method_->setCurrentIndex(optionIndex(settings.stabilizationMethod));
  strength_->setCurrentIndex(optionIndex(settings.stabilizationStrength));
  showChecked(anchor_, settings.stabilizationAnchorEnabled);
  method_->setEnabled(settings.stabilizationEnabled);
  strength_->setEnabled(settings.stabilizationEnabled);
  // With deshake chosen and the anchor set, the switch is greyed out but stays checked, and the
  // sliders below remain visible. Going back to the other method makes the switch usable again
  // with its old state.
  anchor_->setEnabled(settings.stabilizationEnabled &&
                      settings.stabilizationMethod != StabilizationMethod::deshake);
  for (PercentSliderRow *row : {anchorX_, anchorY_, anchorSize_}) {
    row->setVisible(settings.stabilizationAnchorEnabled);
  }
  // Set even while the rows are hidden, so they already show the current values when the anchor is
  // switched on.
  anchorX_->setValue(settings.stabilizationAnchorX);
  anchorY_->setValue(settings.stabilizationAnchorY);
  anchorSize_->setValue(settings.stabilizationAnchorSize);
}
