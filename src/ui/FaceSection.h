/*
 * Declares a settings group that holds plain pointers to its widgets and hands them out through
 * getters, while refresh() is where the settings reach them.
 */
#pragma once

#include "ui/SettingsSection.h"

class QCheckBox;
class QLabel;
class QSlider;

// "Gesicht": the best-segment search and the face-size normalisation with its face lock and its
// target height.
class FaceSection : public SettingsSection {
  Q_OBJECT

public:
  FaceSection(SettingsBinding *binding, QWidget *parent = nullptr);

  QCheckBox *bestSegmentToggle() const { return bestSegment_; }
  QCheckBox *normalizationToggle() const { return normalization_; }
  QCheckBox *trackingToggle() const { return tracking_; }
  QWidget *targetHeightRow() const { return targetHeightRow_; }
  QLabel *targetHeightValue() const { return targetHeightValue_; }
  QSlider *targetHeightSlider() const { return targetHeightSlider_; }

protected:
  void refresh(const RenderSettings &settings) override;

private:
  // None of these pointers has an initialiser, so refresh() must not run before the constructor
  // has assigned them all.
  QCheckBox *bestSegment_;
  QCheckBox *normalization_;
  QCheckBox *tracking_;
  // Holds the caption and the value label; the slider is a separate row.
  QWidget *targetHeightRow_;
  QLabel *targetHeightValue_;
  QSlider *targetHeightSlider_;
};
