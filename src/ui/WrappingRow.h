#pragma once

#include <QWidget>

class QBoxLayout;

// A leading and a trailing part side by side with flexible space between them; when the row is
// too narrow for both, the trailing part moves onto a second line instead of being cut off.
class WrappingRow : public QWidget {
  Q_OBJECT

public:
  WrappingRow(QWidget *leading, QWidget *trailing, QWidget *parent = nullptr);

  bool isWrapped() const;

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void arrangeFor(int width);

  QWidget *leading_;
  QWidget *trailing_;
  QBoxLayout *layout_;
};
