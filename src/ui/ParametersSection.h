#pragma once

#include "ui/SettingsSection.h"

class StepperRow;

// "Parameter": segment and clip lengths, transition, frame rate, quality and start offset.
// The segment length and the start offset only concern the video time-lapse and are hidden in
// photo morphing (their values stay).
class ParametersSection : public SettingsSection {
  Q_OBJECT

public:
  ParametersSection(SettingsBinding *binding, QWidget *parent = nullptr);

  StepperRow *segmentLengthRow() const { return segmentLength_; }
  StepperRow *targetClipLengthRow() const { return targetClipLength_; }
  StepperRow *transitionLengthRow() const { return transitionLength_; }
  StepperRow *fpsRow() const { return fps_; }
  StepperRow *crfRow() const { return crf_; }
  StepperRow *startOffsetRow() const { return startOffset_; }

protected:
  void refresh(const RenderSettings &settings) override;

private:
  StepperRow *addStepper(StepperRow *row, const QString &help);

  StepperRow *segmentLength_;
  StepperRow *targetClipLength_;
  StepperRow *transitionLength_;
  StepperRow *fps_;
  StepperRow *crf_;
  StepperRow *startOffset_;
};
