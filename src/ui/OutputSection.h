#pragma once

#include "ui/SettingsSection.h"

class ChoiceRow;
class QCheckBox;
class StepperRow;

// "Ausgabe": format, encoder, order, duplicate takes, the hardware bitrate (only for the hardware
// encoder) and the switches for audio, segment, kept files and clip numbers.
class OutputSection : public SettingsSection {
  Q_OBJECT

public:
  OutputSection(SettingsBinding *binding, QWidget *parent = nullptr);

  ChoiceRow *formatRow() const { return format_; }
  ChoiceRow *encoderRow() const { return encoder_; }
  ChoiceRow *sortRow() const { return sort_; }
  ChoiceRow *duplicatesRow() const { return duplicates_; }
  StepperRow *bitrateRow() const { return bitrate_; }

protected:
  void refresh(const RenderSettings &settings) override;

private:
  ChoiceRow *format_;
  ChoiceRow *encoder_;
  ChoiceRow *sort_;
  ChoiceRow *duplicates_;
  StepperRow *bitrate_;
  QCheckBox *removeAudio_;
  QCheckBox *takeMiddleSegment_;
  QCheckBox *keepIntermediateClips_;
  QCheckBox *keepRenderCache_;
  QCheckBox *burnInClipNumbers_;
};
