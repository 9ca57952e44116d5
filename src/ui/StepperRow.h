#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

// A titled number with increment and decrement arrows: each step moves the value by `step` and
// keeps it inside [minimum, maximum]; holding an arrow repeats. A stored value outside the range
// is shown as it is and comes back into the range with the first step.
class StepperRow : public QWidget {
  Q_OBJECT

public:
  using ValueText = std::function<QString(double)>;

  StepperRow(const QString &title, double minimum, double maximum, double step, ValueText valueText,
             QWidget *parent = nullptr);

  void setValue(double value);
  double value() const { return value_; }
  QString valueText() const;

  void stepUp();
  void stepDown();

  QToolButton *upButton() const { return up_; }
  QToolButton *downButton() const { return down_; }

signals:
  // The user stepped to `value`.
  void valueEdited(double value);

private:
  void stepBy(double delta);
  void refresh();

  double minimum_;
  double maximum_;
  double step_;
  double value_;
  ValueText valueTextOf_;
  QLabel *valueLabel_;
  QToolButton *down_;
  QToolButton *up_;
};

// "2,5 s": the number as the window writes it, a blank and the unit.
StepperRow::ValueText numberWithUnit(const QString &unit);
// "30" or "12 Mbit/s": a whole number, with the unit when there is one.
StepperRow::ValueText wholeNumberWithUnit(const QString &unit = {});
