#pragma once

#include <QWidget>

class QLabel;
class QSlider;

// A titled fraction with a slider in steps of 0.01 over [minimum, maximum]; the title line shows
// the value as a whole percentage cut towards zero.
class PercentSliderRow : public QWidget {
  Q_OBJECT

public:
  PercentSliderRow(const QString &title, double minimum, double maximum, QWidget *parent = nullptr);

  void setValue(double fraction);
  QString valueText() const;
  QSlider *slider() const { return slider_; }

signals:
  void valueEdited(double fraction);

private:
  QLabel *valueLabel_;
  QSlider *slider_;
};

// A slider over [minimum, maximum] in steps of 0.01, counted in hundredths.
void setHundredthsRange(QSlider *slider, double minimum, double maximum);
void setHundredthsValue(QSlider *slider, double fraction);
double hundredthsValue(const QSlider *slider);
