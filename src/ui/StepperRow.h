#pragma once

#include <QDoubleSpinBox>
#include <QLocale>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

// What a number field accepts: its range, the step of its arrows, its unit and how many digits
// after the decimal comma a typed value keeps (0: whole numbers only). All come from the setting's
// range, so whatever may be typed is a value the command line accepts too.
struct NumberFieldLimits {
  double minimum = 0;
  double maximum = 0;
  double step = 1;
  QString unit;
  int decimals = 0;
};

// The number typed into a field, rounded to the field's decimals, or none when the text is no
// number the field takes: not a number at all, outside the range, or a fraction where only whole
// numbers are allowed. Any value of the range may be typed, on the arrows' steps or between them. A
// decimal point is taken like the decimal comma; the unit may be typed or left out.
std::optional<double> typedNumber(const QString &text, const NumberFieldLimits &limits,
                                  const QLocale &locale = QLocale());

// A spin box that writes its number as the window does ("2,5 s") and lets any text be typed, so
// that an unusable entry can be refused with a message instead of swallowed keystroke by keystroke.
class NumberField : public QDoubleSpinBox {
  Q_OBJECT

public:
  NumberField(const NumberFieldLimits &limits, QWidget *parent = nullptr);

  const NumberFieldLimits &limits() const { return limits_; }
  QLineEdit *textField() const { return lineEdit(); }

protected:
  QString textFromValue(double value) const override;
  double valueFromText(const QString &text) const override;
  QValidator::State validate(QString &text, int &position) const override;
  void fixup(QString &text) const override;

private:
  NumberFieldLimits limits_;
};

// A titled number field with arrows: each step moves the value by the step and keeps it in the
// range; holding an arrow repeats; a value can also be typed and takes effect with Return or when
// the field loses the focus. A typed value the field cannot take is refused: the field goes back
// to the value before, and a line below says what is allowed. Only accepted values are announced.
class StepperRow : public QWidget {
  Q_OBJECT

public:
  StepperRow(const QString &title, const NumberFieldLimits &limits, QWidget *parent = nullptr);

  // Shows `value` without announcing it. A stored value outside the range shows as the nearest
  // limit until the user changes it.
  void setValue(double value);
  double value() const;
  // The number with its unit as the field shows it: "2,5 s", "30", "12 Mbit/s".
  QString valueText() const;

  void stepUp();
  void stepDown();

  NumberField *field() const { return field_; }
  // The line that explains a refused entry; hidden while there is none.
  QLabel *refusalLabel() const { return refusal_; }

signals:
  // The user stepped or typed `value`.
  void valueEdited(double value);

private:
  void showTypingState(const QString &text);
  void finishEditing();

  NumberField *field_;
  QLabel *refusal_;
  bool showing_ = false;
  bool typedTextRefused_ = false;
  // Whether the user typed into the field since editing last finished.
  bool typedSinceFinished_ = false;
};
