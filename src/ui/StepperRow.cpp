#include "ui/StepperRow.h"

#include "ui/FormattedNumber.h"
#include "ui/TextStyles.h"
#include "ui/WheelGuard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

// Room for the widest value ("-60,25 s", "80 Mbit/s") without the field changing its width.
constexpr int fieldWidth = 112;

QString unitSuffix(const QString &unit) {
  return unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
}

QString numberText(double value, const NumberFieldLimits &limits, const QLocale &locale) {
  return limits.decimals == 0 ? locale.toString(static_cast<qlonglong>(std::llround(value)))
                              : formattedNumber(value, locale);
}

QString refusalText(const NumberFieldLimits &limits) {
  const QLocale locale;
  const QString minimum = numberText(limits.minimum, limits, locale);
  const QString maximum = numberText(limits.maximum, limits, locale) + unitSuffix(limits.unit);
  return limits.decimals == 0
             ? QStringLiteral("Nicht übernommen: erlaubt sind ganze Zahlen von %1 bis %2.")
                   .arg(minimum, maximum)
             : QStringLiteral("Nicht übernommen: erlaubt sind %1 bis %2.").arg(minimum, maximum);
}

} // namespace

std::optional<double> typedNumber(const QString &text, const NumberFieldLimits &limits,
                                  const QLocale &locale) {
  QString number = text.trimmed();
  // The field keeps its unit behind what is typed, so a unit typed as well appears twice.
  while (!limits.unit.isEmpty() && number.endsWith(limits.unit)) {
    number.chop(limits.unit.size());
    number = number.trimmed();
  }
  // Either mark is taken as the decimal separator; nobody types thousands into these fields.
  const QString decimal = locale.decimalPoint();
  number.replace(QLatin1Char('.'), decimal).replace(QLatin1Char(','), decimal);
  bool ok = false;
  const double value = locale.toDouble(number, &ok);
  if (!ok || !std::isfinite(value)) {
    return std::nullopt;
  }
  if (limits.decimals == 0 && value != std::round(value)) {
    return std::nullopt;
  }
  const double scale = std::pow(10.0, limits.decimals);
  const double rounded = std::round(value * scale) / scale;
  if (rounded < limits.minimum || rounded > limits.maximum) {
    return std::nullopt;
  }
  return rounded;
}

NumberField::NumberField(const NumberFieldLimits &limits, QWidget *parent)
    : QDoubleSpinBox(parent), limits_(limits) {
  setLocale(QLocale());
  setDecimals(limits.decimals == 0 ? 0 : 2);
  setRange(limits.minimum, limits.maximum);
  setSingleStep(limits.step);
  setSuffix(unitSuffix(limits.unit));
  setKeyboardTracking(false);
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setFixedWidth(fieldWidth);
  passWheelUnlessFocused(this);
}

QString NumberField::textFromValue(double value) const {
  return numberText(value, limits_, locale());
}

// Text that cannot be used yields the current value, so reading it changes nothing.
double NumberField::valueFromText(const QString &text) const {
  return typedNumber(text, limits_, locale()).value_or(value());
}

QValidator::State NumberField::validate(QString &text, int &) const {
  // Anything may stand in the field while typing; what it cannot take is refused at the end.
  return typedNumber(text, limits_, locale()) ? QValidator::Acceptable : QValidator::Intermediate;
}

// Empty on purpose: the entry is not repaired, so the correction mode takes effect.
void NumberField::fixup(QString &) const {}

StepperRow::StepperRow(const QString &title, const NumberFieldLimits &limits, QWidget *parent)
    : QWidget(parent), field_(new NumberField(limits, this)), refusal_(new QLabel(this)) {
  auto *titleLabel = new QLabel(title, this);
  titleLabel->setBuddy(field_);
  applyTextStyle(refusal_, TextStyle::caption);
  applyTextColor(refusal_, warningOrange());
  refusal_->setWordWrap(true);
  refusal_->hide();

  connect(field_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    if (!showing_) {
      refusal_->hide();
      emit valueEdited(value);
    }
  });
  connect(field_->textField(), &QLineEdit::textEdited, this, [this](const QString &text) {
    typedSinceFinished_ = true;
    showTypingState(text);
  });
  connect(field_, &QAbstractSpinBox::editingFinished, this, &StepperRow::finishEditing);

  auto *line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(titleLabel);
  line->addStretch();
  line->addWidget(field_);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addLayout(line);
  layout->addWidget(refusal_);
}

void StepperRow::setValue(double value) {
  const QSignalBlocker blocker(field_);
  const double shown = std::isfinite(value) ? value : field_->minimum();
  // A value put in from outside (defaults, a loaded project) answers the refused entry.
  if (shown != field_->value()) {
    refusal_->hide();
  }
  showing_ = true;
  field_->setValue(shown);
  showing_ = false;
}

double StepperRow::value() const {
  return field_->value();
}

QString StepperRow::valueText() const {
  return numberText(field_->value(), field_->limits(), field_->locale()) +
         unitSuffix(field_->limits().unit);
}

// Takes the same path as a click on the arrow, so `valueEdited` follows; at the limit nothing
// changes and nothing is announced.
void StepperRow::stepUp() {
  field_->stepUp();
}

void StepperRow::stepDown() {
  field_->stepDown();
}

void StepperRow::showTypingState(const QString &text) {
  typedTextRefused_ = !typedNumber(text, field_->limits(), field_->locale());
  // Only the enabled look changes: a disabled field is drawn dimmed like every other.
  QPalette palette = QWidget::palette();
  if (typedTextRefused_) {
    palette.setColor(QPalette::Active, QPalette::Text, warningOrange());
    palette.setColor(QPalette::Inactive, QPalette::Text, warningOrange());
  }
  field_->setPalette(palette);
}

void StepperRow::finishEditing() {
  const bool typed = std::exchange(typedSinceFinished_, false);
  if (!typedTextRefused_) {
    // The field takes what was typed, so an earlier refusal no longer applies. Merely leaving
    // the field (it finishes editing again) keeps the explanation in sight.
    if (typed) {
      refusal_->hide();
    }
    return;
  }
  // The field has already gone back to the value before; the entry was never announced.
  typedTextRefused_ = false;
  showTypingState(field_->text());
  refusal_->setText(refusalText(field_->limits()));
  refusal_->show();
}
