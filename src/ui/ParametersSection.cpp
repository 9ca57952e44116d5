/*
 * Builds the number rows for lengths, frame rate, quality and offset, and ties each to one field
 * of RenderSettings. The limits come from settingRange by key, an edited value is written through
 * edit(), and refresh brings the stored values back into the rows. The render mode decides in
 * refresh which rows are visible and how the target length is explained.
 */
#include "ui/ParametersSection.h"

#include "settings/SettingRanges.h"
#include "ui/StepperRow.h"

#include <cmath>

namespace {

// The limits of the stored setting `key`, the same every front end accepts for it.
NumberFieldLimits seconds(const QString &key) {
  // The key must be known to settingRange, because the result is dereferenced without a check; the
  // same holds for wholeNumbers.
  const SettingRange range = *settingRange(key);
  return {range.minimum, range.maximum, range.step, QStringLiteral("s"), range.decimals};
}

// Differs from seconds only in showing no unit. The number of decimals still comes from the range,
// so it is the range that keeps the field to whole numbers.
NumberFieldLimits wholeNumbers(const QString &key) {
  const SettingRange range = *settingRange(key);
  return {range.minimum, range.maximum, range.step, QString(), range.decimals};
}

} // namespace

ParametersSection::ParametersSection(SettingsBinding *binding, QWidget *parent)
    : SettingsSection(QStringLiteral("Parameter"), binding, parent) {
  segmentLength_ =
      addStepper(new StepperRow(QStringLiteral("Ausschnittlänge"),
                                seconds(QStringLiteral("segmentLength")), this),
                 QStringLiteral("So viele Sekunden werden aus jedem Originalvideo entnommen, bevor "
                                "Stabilisierung und Beschleunigung passieren."));
  // The help text is empty here because it depends on the render mode; refresh sets it.
  targetClipLength_ = addStepper(new StepperRow(QStringLiteral("Ziellänge pro Clip"),
                                                seconds(QStringLiteral("targetClipLength")), this),
                                 QString());
  transitionLength_ = addStepper(
      new StepperRow(QStringLiteral("Übergangslänge"), seconds(QStringLiteral("transitionLength")),
                     this),
      QStringLiteral("Dauer des Crossfade zwischen zwei Clips. 0 verbindet hart per concat."));
  fps_ =
      addStepper(new StepperRow(QStringLiteral("FPS"), wholeNumbers(QStringLiteral("fps")), this),
                 QStringLiteral("Bildrate der normalisierten Zwischenclips und des finalen "
                                "Videos. Für TV sind 30 fps meistens passend."));
  crf_ = addStepper(
      new StepperRow(QStringLiteral("CRF"), wholeNumbers(QStringLiteral("crf")), this),
      QStringLiteral("Qualitätswert für libx264. Niedriger ist bessere "
                     "Qualität/größere Datei. Wird beim Hardware-Encoder nicht verwendet."));
  startOffset_ = addStepper(
      new StepperRow(QStringLiteral("Start-Offset"), seconds(QStringLiteral("startOffset")), this),
      QStringLiteral("Verschiebt den gewählten Ausschnitt relativ zur Mitte. Positive Werte nehmen "
                     "späteres Material, negative früheres."));

  connect(segmentLength_, &StepperRow::valueEdited, this,
          [this](double value) { edit([&](RenderSettings &s) { s.segmentLength = value; }); });
  connect(targetClipLength_, &StepperRow::valueEdited, this,
          [this](double value) { edit([&](RenderSettings &s) { s.targetClipLength = value; }); });
  connect(transitionLength_, &StepperRow::valueEdited, this,
          [this](double value) { edit([&](RenderSettings &s) { s.transitionLength = value; }); });
  // The frame rate and the CRF are whole numbers in the settings, so the row's double is rounded
  // to the nearest one: 29.9999 becomes 30, where cutting it off would give 29. The lengths and
  // the offset are stored as they come.
  connect(fps_, &StepperRow::valueEdited, this,
          [this](double value) { edit([&](RenderSettings &s) { s.fps = std::llround(value); }); });
  connect(crf_, &StepperRow::valueEdited, this,
          [this](double value) { edit([&](RenderSettings &s) { s.crf = std::llround(value); }); });
  connect(startOffset_, &StepperRow::valueEdited, this,
          [this](double value) { edit([&](RenderSettings &s) { s.startOffset = value; }); });
  // Comes after all rows are made and connected, since refresh uses each of the six pointers.
  follow();
}

// Appends the row to the section, so the order of the calls in the constructor is the order on
// screen. It returns the same row, which lets creation, placing and assignment to the member stand
// in one expression.
StepperRow *ParametersSection::addStepper(StepperRow *row, const QString &help) {
  row->setToolTip(help);
  addRow(row);
  return row;
}

// Visibility and values are handled apart: the two rows hidden outside videoMiravel still receive
// their values, so they are up to date when the mode changes back.
void ParametersSection::refresh(const RenderSettings &settings) {
  const bool video = settings.renderMode == RenderMode::videoMiravel;
  segmentLength_->setVisible(video);
  startOffset_->setVisible(video);
  segmentLength_->setValue(settings.segmentLength);
  targetClipLength_->setValue(settings.targetClipLength);
  transitionLength_->setValue(settings.transitionLength);
  fps_->setValue(static_cast<double>(settings.fps));
  crf_->setValue(static_cast<double>(settings.crf));
  startOffset_->setValue(settings.startOffset);
  // The same setting means two things: the length of a finished clip in video mode, and the
  // duration of the morph between two pictures otherwise. The text is therefore chosen anew on
  // each refresh.
  targetClipLength_->setToolTip(
      video ? QStringLiteral("Länge jedes fertigen Zwischenclips nach der Beschleunigung. "
                             "Beispiel: 10 Sekunden Segment auf 2 Sekunden ergibt 5x Speed.")
            : QStringLiteral("Dauer des Morph-Übergangs von einem Bild zum nächsten."));
}
