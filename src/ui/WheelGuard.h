#pragma once

class QWidget;

// Lets the mouse wheel scroll the form past a pop-up menu or a slider instead of changing its
// value on the way; a control that has the keyboard focus still takes the wheel.
void passWheelUnlessFocused(QWidget *control);
