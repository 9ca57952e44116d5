/*
 * Installs an event filter on a control that keeps wheel events from it while it lacks the focus.
 */
#include "ui/WheelGuard.h"

#include <QEvent>
#include <QWidget>

namespace {

class WheelGuard : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Wheel) {
      auto *control = static_cast<QWidget *>(watched);
      if (!control->hasFocus()) {
        // Returning true keeps the event from the control, and leaving it ignored lets Qt offer it
        // to the parent widget, which can scroll.
        event->ignore();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

} // namespace

void passWheelUnlessFocused(QWidget *control) {
  // StrongFocus covers Tab and click but not the wheel, so scrolling over the control cannot give
  // it the focus that the filter checks for.
  control->setFocusPolicy(Qt::StrongFocus);
  // The control owns the filter, which is deleted with it.
  control->installEventFilter(new WheelGuard(control));
}
