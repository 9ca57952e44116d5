#pragma once

#include <QWidget>

class MiddleElidedLabel;
class QLabel;
class QPushButton;

// A titled value with a button that picks it: the title and the button on the first line, the
// value below in the caption size, shortened in the middle when it is too long.
class PickerRow : public QWidget {
  Q_OBJECT

public:
  PickerRow(const QString &title, const QString &buttonTitle, QWidget *parent = nullptr);

  void setValueText(const QString &text);
  QString valueText() const;
  QPushButton *button() const { return button_; }

signals:
  void buttonClicked();

private:
  MiddleElidedLabel *value_;
  QPushButton *button_;
};
