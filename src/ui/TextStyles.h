#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

// The named text styles of the window, derived from the desktop's default font so that they
// follow the user's font size.
enum class TextStyle {
  body,
  secondLevelTitle,
  thirdLevelTitle,
  headline,
  subheadline,
  callout,
  caption,
  smallestCaption,
  monospacedCaption,
};

QFont styledFont(TextStyle style);

// Applies the style's font to `widget`.
void applyTextStyle(QWidget *widget, TextStyle style);

// Colours named by role where the palette has no role of that name.
QColor secondaryTextColor(const QPalette &palette);
QColor separatorColor(const QPalette &palette);
QColor accentColor(const QPalette &palette);
QColor warningOrange();

// Draws the text of `widget` (a label, for example) in `color`.
void applyTextColor(QWidget *widget, const QColor &color);
