#pragma once

#include <QPalette>
#include <QWidget>

// A plain container drawn as a rounded area with a hairline border in the separator colour.
class RoundedFrame : public QWidget {
  Q_OBJECT

public:
  RoundedFrame(QPalette::ColorRole background, double cornerRadius, QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QPalette::ColorRole background_;
  double cornerRadius_;
};
