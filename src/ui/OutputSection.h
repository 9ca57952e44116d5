#pragma once

#include "ui/SettingsSection.h"

#include <vector>

class ChoiceRow;
class QCheckBox;
class StepperRow;

// "Ausgabe": format, encoder, the encoding preset (only for libx264), order, duplicate takes, the
// hardware bitrate (only for the hardware encoder) and the switches for audio, segment, kept files
// and clip numbers.
class OutputSection : public SettingsSection {
  Q_OBJECT

public:
  OutputSection(SettingsBinding *binding, QWidget *parent = nullptr);

  // Whether the ffmpeg in use has the hardware encoder. Without it the encoder picker offers the
  // hardware entry only while the settings still ask for it (stored from elsewhere), and the
  // bitrate row stays hidden. Unknown until the window has asked ffmpeg: then it counts as absent.
  void setHardwareEncoderAvailable(bool available);
  // The encoders the picker offers, in its order.
  const std::vector<VideoEncoder> &offeredEncoders() const { return offeredEncoders_; }

  ChoiceRow *formatRow() const { return format_; }
  ChoiceRow *encoderRow() const { return encoder_; }
  ChoiceRow *encodingPresetRow() const { return encodingPreset_; }
  ChoiceRow *sortRow() const { return sort_; }
  ChoiceRow *duplicatesRow() const { return duplicates_; }
  StepperRow *bitrateRow() const { return bitrate_; }

protected:
  void refresh(const RenderSettings &settings) override;

private:
  void offerEncoders(const RenderSettings &settings);

  bool hardwareEncoderAvailable_ = false;
  std::vector<VideoEncoder> offeredEncoders_;
  ChoiceRow *format_;
  ChoiceRow *encoder_;
  ChoiceRow *encodingPreset_;
  ChoiceRow *sort_;
  ChoiceRow *duplicates_;
  StepperRow *bitrate_;
  QCheckBox *removeAudio_;
  QCheckBox *takeMiddleSegment_;
  QCheckBox *keepIntermediateClips_;
  QCheckBox *keepRenderCache_;
  QCheckBox *burnInClipNumbers_;
};
