/*
 * Builds fonts by scaling the application font and colours by taking roles from a palette, and
 * sets them on widgets. styledFont() reads the application font at each call and applyTextStyle()
 * passes its result on. The colour functions only compute a value; applyTextColor() is what puts
 * one on a widget.
 */
#include "ui/TextStyles.h"

#include <QApplication>
#include <QFontDatabase>
#include <QWidget>

namespace {

QFont scaledFont(QFont font, double factor, QFont::Weight weight = QFont::Normal) {
  // A QFont holds its size in points or in pixels, and pointSizeF() is -1 when pixels were set, so
  // the unit in use is the one scaled. Pixel sizes are whole numbers: 13 px at 0.85 is 11.05 and
  // becomes 11. At least 1 is kept because setPixelSize() refuses 0.
  if (font.pointSizeF() > 0) {
    font.setPointSizeF(font.pointSizeF() * factor);
  } else {
    font.setPixelSize(qMax(1, qRound(font.pixelSize() * factor)));
  }
  font.setWeight(weight);
  return font;
}

} // namespace

QFont styledFont(TextStyle style) {
  const QFont base = QApplication::font();
  switch (style) {
  case TextStyle::body:
    return base;
  case TextStyle::secondLevelTitle:
    return scaledFont(base, 1.35, QFont::Bold);
  case TextStyle::thirdLevelTitle:
    return scaledFont(base, 1.2, QFont::Bold);
  case TextStyle::headline:
    return scaledFont(base, 1.0, QFont::Bold);
  case TextStyle::subheadline:
    return scaledFont(base, 0.95, QFont::DemiBold);
  case TextStyle::callout:
    return scaledFont(base, 0.95);
  case TextStyle::caption:
    return scaledFont(base, 0.85);
  case TextStyle::smallestCaption:
    return scaledFont(base, 0.8);
  case TextStyle::monospacedCaption: {
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font brings its own size, so it is given the base font's: 10 pt becomes
    // 8.5 pt. A base font sized in pixels has no point size to scale, and 8 pt is used.
    fixed.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 0.85 : 8.0);
    return fixed;
  }
  }
  return base;
}

void applyTextStyle(QWidget *widget, TextStyle style) {
  widget->setFont(styledFont(style));
}

QColor secondaryTextColor(const QPalette &palette) {
  QColor color = palette.color(QPalette::WindowText);
  // This replaces the alpha of the palette colour. The background shows through, so the text is
  // toned down on light and dark palettes alike.
  color.setAlphaF(0.6);
  return color;
}

QColor separatorColor(const QPalette &palette) {
  QColor color = palette.color(QPalette::WindowText);
  color.setAlphaF(0.2);
  return color;
}

QColor accentColor(const QPalette &palette) {
  return palette.color(QPalette::Highlight);
}

QColor warningOrange() {
  return QColor(232, 118, 0);
}

void applyTextColor(QWidget *widget, const QColor &color) {
  QPalette palette = widget->palette();
  // Only the enabled look changes: a disabled row keeps the style's dimmed text, which is lighter
  // than any colour given here, so that its values never look darker than those of enabled rows.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    // Labels draw with WindowText, while item views and input fields use Text, so both roles get
    // the colour.
    palette.setColor(group, QPalette::WindowText, color);
    palette.setColor(group, QPalette::Text, color);
  }
  widget->setPalette(palette);
}
