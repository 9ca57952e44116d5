/*
 * Builds the face settings group and keeps its widgets in step with RenderSettings in both
 * directions. A user's change goes through addToggle()'s field pointers or the slider's edit()
 * call into the settings, and refresh() carries the settings back to the widgets. Face
 * normalization is the master switch here: tracking and the target height can be used only while
 * it is on, whereas the best-segment search does not depend on it. The constructor calls follow()
 * last, once every widget that refresh() touches exists.
 */
#include "ui/FaceSection.h"

#include "settings/SettingRanges.h"
#include "ui/FormattedNumber.h"
#include "ui/PercentSliderRow.h"
#include "ui/TextStyles.h"
#include "ui/WheelGuard.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

FaceSection::FaceSection(SettingsBinding *binding, QWidget *parent)
    : SettingsSection(QStringLiteral("Gesicht"), binding, parent) {
  bestSegment_ = addToggle(
      QStringLiteral("Bestes Segment automatisch finden"),
      QStringLiteral("Analysiert das Originalvideo vor dem Schneiden und sucht das Fenster, in dem "
                     "Gesicht und beide Augen am besten sichtbar sind. Wenn nichts Brauchbares "
                     "gefunden wird, nutzt Miravel die normale Mitte/Start-Offset-Logik."),
      &RenderSettings::bestSegmentDetectionEnabled);
  normalization_ = addToggle(
      QStringLiteral("Gesichtsgröße normalisieren"),
      QStringLiteral("Analysiert mehrere Frames mit der Gesichtserkennung und berechnet einen "
                     "Ausschnitt pro Clip, der das Gesicht auf die Ziel-Höhe bringt."),
      &RenderSettings::faceNormalizationEnabled);
  tracking_ =
      addToggle(QStringLiteral("Gesicht im Clip mitführen"),
                QStringLiteral(
                    "Verfolgt das Gesicht in jedem Frame des Clips: Die Augen bleiben an derselben "
                    "Stelle und waagerecht, das Gesicht behält die Ziel-Höhe, auch wenn sich das "
                    "Kind im Clip bewegt. Ohne diese Option gilt ein fester Ausschnitt pro Clip. "
                    "Clips ohne erkanntes Gesicht bleiben unverändert."),
                &RenderSettings::faceTracking);

  targetHeightRow_ = new QWidget(this);
  // Set on the row rather than on its labels: Qt hands a tooltip request up to the parent when a
  // child has no tooltip of its own, so caption and value both show it.
  targetHeightRow_->setToolTip(
      QStringLiteral("Angestrebte Gesichtshöhe relativ zur Ausgabehöhe. 28% ist ein guter "
                     "Startwert für Portrait-/Miravel-Material."));
  // Created without text; refresh() fills in the percentage, so the label and the slider show the
  // same stored ratio.
  targetHeightValue_ = new QLabel(targetHeightRow_);
  applyTextColor(targetHeightValue_, secondaryTextColor(palette()));
  auto *rowLayout = new QHBoxLayout(targetHeightRow_);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->addWidget(new QLabel(QStringLiteral("Ziel-Gesichtshöhe"), targetHeightRow_));
  rowLayout->addStretch();
  rowLayout->addWidget(targetHeightValue_);
  addRow(targetHeightRow_);

  targetHeightSlider_ = new QSlider(Qt::Horizontal, this);
  // The name must be one that settingRange() knows, because the result is dereferenced without a
  // check. Renaming the setting means changing this string too.
  const SettingRange targetHeight = *settingRange(QStringLiteral("targetFaceHeightRatio"));
  // QSlider holds only integers, so the ratio is kept in hundredths: a target height of 0.28 sits
  // at position 28.
  setHundredthsRange(targetHeightSlider_, targetHeight.minimum, targetHeight.maximum);
  passWheelUnlessFocused(targetHeightSlider_);
  connect(targetHeightSlider_, &QSlider::valueChanged, this, [this] {
    const double ratio = hundredthsValue(targetHeightSlider_);
    // The inner lambda captures the local ratio by reference, so it relies on edit() running it
    // before this handler returns.
    edit([&](RenderSettings &s) { s.targetFaceHeightRatio = ratio; });
  });
  addRow(targetHeightSlider_);
  follow();
}

void FaceSection::refresh(const RenderSettings &settings) {
  showChecked(bestSegment_, settings.bestSegmentDetectionEnabled);
  showChecked(normalization_, settings.faceNormalizationEnabled);
  showChecked(tracking_, settings.faceTracking);
  // Only the availability changes. The box still shows the stored faceTracking, so a choice made
  // earlier stays visible while normalization is off and applies again once it is back on.
  tracking_->setEnabled(settings.faceNormalizationEnabled);
  targetHeightValue_->setText(truncatedPercentText(settings.targetFaceHeightRatio));
  setHundredthsValue(targetHeightSlider_, settings.targetFaceHeightRatio);
  targetHeightSlider_->setEnabled(settings.faceNormalizationEnabled);
}
