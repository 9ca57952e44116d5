#pragma once

#include "ui/SettingsSection.h"

class ChoiceRow;
class PercentSliderRow;
class QCheckBox;

// "Stabilisierung": the switch, method and strength, and the background point that restricts the
// vidstab analysis. Method and strength need stabilisation on; the point needs vidstab as well.
// The point's sliders follow only its own switch, which keeps its value while disabled.
class StabilizationSection : public SettingsSection {
  Q_OBJECT

public:
  StabilizationSection(SettingsBinding *binding, QWidget *parent = nullptr);

  QCheckBox *enabledToggle() const { return enabled_; }
  ChoiceRow *methodRow() const { return method_; }
  ChoiceRow *strengthRow() const { return strength_; }
  QCheckBox *anchorToggle() const { return anchor_; }
  PercentSliderRow *anchorXRow() const { return anchorX_; }
  PercentSliderRow *anchorYRow() const { return anchorY_; }
  PercentSliderRow *anchorSizeRow() const { return anchorSize_; }

protected:
  void refresh(const RenderSettings &settings) override;

private:
  // A slider for `field` over the range of the stored setting `key`.
  PercentSliderRow *addPercentSlider(const QString &title, const QString &help,
                                     double RenderSettings::*field, const QString &key);

  QCheckBox *enabled_;
  ChoiceRow *method_;
  ChoiceRow *strength_;
  QCheckBox *anchor_;
  PercentSliderRow *anchorX_;
  PercentSliderRow *anchorY_;
  PercentSliderRow *anchorSize_;
};
