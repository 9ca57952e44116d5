/*
 * Paints the rows of the clip list and answers tooltip requests on them. clipRowLayout works out
 * where a row's parts lie from the row's rectangle and the clip alone; painting and the tooltip's
 * hit test both call it, so the badge reacts exactly where it is drawn. The clip is read from the
 * ClipListModel behind the index, while its picture comes through the decoration role. sizeHint
 * builds the row height from the same fonts and spacings, so a change to the layout has to be
 * matched there.
 */
#include "ui/ClipRowDelegate.h"

#include "ui/ClipListModel.h"
#include "ui/TextStyles.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

constexpr int horizontalPadding = 6;
constexpr int verticalPadding = 5;
constexpr int partSpacing = 6;
constexpr int lineSpacing = 2;

// Null when the index belongs to another type of model, such as a proxy in between; paint then
// draws nothing and helpEvent falls back to the base class.
const MiravelProjectClip *clipOf(const QModelIndex &index) {
  const auto *model = qobject_cast<const ClipListModel *>(index.model());
  return model ? model->clipAt(index.row()) : nullptr;
}

// Shared by measuring and drawing, so the reserved width fits the painted word.
QString changedText() {
  return QStringLiteral("geändert");
}

// The extra 2 pixels leave room for the badge's margin in clipRowLayout when the body font is
// hardly taller than the caption.
int firstLineHeight() {
  const QFontMetrics body(styledFont(TextStyle::body));
  const QFontMetrics caption(styledFont(TextStyle::caption));
  return std::max(body.height(), caption.height() + 2);
}

} // namespace

QString variantBadgeHelpText() {
  return QStringLiteral("Mehrere Versionen verfügbar. Doppelklick zum Wechseln.");
}

QString variantBadgeText(const MiravelProjectClip &clip) {
  return QStringLiteral("v") + QString::number(variantCount(clip));
}

// Lays the first line out from left to right, with x as the running edge; a part the clip does not
// need takes no space. For a row 200 pixels wide starting at 0, the content spans 6 to 193, the
// thumbnail 6 to 69, and the text starts at 76.
ClipRowLayout clipRowLayout(const QRect &row, const MiravelProjectClip &clip) {
  const QFontMetrics caption(styledFont(TextStyle::caption));
  QFont bold = styledFont(TextStyle::caption);
  bold.setBold(true);
  const QFontMetrics badgeMetrics(bold);

  ClipRowLayout layout;
  const QRect content =
      row.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
  const int lineHeight = firstLineHeight();
  layout.thumbnail =
      QRect(content.left(), content.top() + (content.height() - clipThumbnailSize.height()) / 2,
            clipThumbnailSize.width(), clipThumbnailSize.height());
  // QRect::right() is the last pixel inside the rectangle, hence the + 1 here and in the widths
  // below.
  const int textLeft = layout.thumbnail.right() + 1 + partSpacing;
  int x = textLeft;
  const int indexWidth = caption.horizontalAdvance(clipIndexText(clip.index));
  layout.index = QRect(x, content.top(), indexWidth, lineHeight);
  x += indexWidth + partSpacing;
  if (variantCount(clip) >= 2) {
    const int badgeHeight = badgeMetrics.height() + 2;
    const QRect badge(x, content.top() + (lineHeight - badgeHeight) / 2,
                      badgeMetrics.horizontalAdvance(variantBadgeText(clip)) + 10, badgeHeight);
    layout.badge = badge;
    x += badge.width() + partSpacing;
  }
  int nameRight = content.right();
  // The mark follows directly on the name, so a long name is capped to keep the mark inside the
  // row. With x = 100, a right edge of 300 and a mark 50 wide, the name gets at most 300 - 100 -
  // 50 - 6 = 144 pixels and is elided when painted.
  if (clip.needsRender) {
    const int changedWidth = caption.horizontalAdvance(changedText());
    const QFontMetrics body(styledFont(TextStyle::body));
    const int nameWidth = std::min(body.horizontalAdvance(clip.displayName),
                                   std::max(0, content.right() - x - changedWidth - partSpacing));
    layout.changed = QRect(x + nameWidth + partSpacing, content.top(), changedWidth, lineHeight);
    nameRight = x + nameWidth;
  }
  layout.name = QRect(x, content.top(), std::max(0, nameRight - x + 1), lineHeight);
  layout.window = QRect(textLeft, content.top() + lineHeight + lineSpacing,
                        std::max(0, content.right() - textLeft + 1), caption.height());
  return layout;
}

void ClipRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const {
  const MiravelProjectClip *clip = clipOf(index);
  if (!clip) {
    return;
  }
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
  // Otherwise the style would draw the model's display text beneath the parts painted below.
  background.text.clear();
  const QWidget *widget = option.widget;
  QStyle *style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

  const bool selected = option.state & QStyle::State_Selected;
  const QPalette &palette = option.palette;
  const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
  QColor secondary = text;
  secondary.setAlphaF(0.65);
  const ClipRowLayout layout = clipRowLayout(option.rect, *clip);

  // The view uses one painter for many rows, so font, pen and render hint must not leak into the
  // next.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QImage thumbnail = index.data(Qt::DecorationRole).value<QImage>();
  if (thumbnail.isNull()) {
    QPainterPath placeholder;
    placeholder.addRoundedRect(QRectF(layout.thumbnail), 3, 3);
    painter->fillPath(placeholder, palette.color(QPalette::Mid));
  } else {
    // Fits the picture without distorting it: a portrait one of 36 by 64 becomes 20 by 36, centred
    // in the box.
    const QSize fitted = thumbnail.size().scaled(layout.thumbnail.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), fitted);
    target.moveCenter(layout.thumbnail.center());
    painter->drawImage(target, thumbnail);
  }
  painter->setFont(styledFont(TextStyle::caption));
  painter->setPen(secondary);
  painter->drawText(layout.index, Qt::AlignLeft | Qt::AlignVCenter, clipIndexText(clip->index));

  if (layout.badge) {
    QFont bold = styledFont(TextStyle::caption);
    bold.setBold(true);
    QPainterPath badge;
    badge.addRoundedRect(QRectF(*layout.badge), 4, 4);
    // On a selected row the badge swaps fill and text colour, since the accent may be close to the
    // highlight.
    painter->fillPath(badge,
                      selected ? palette.color(QPalette::HighlightedText) : accentColor(palette));
    painter->setFont(bold);
    painter->setPen(selected ? accentColor(palette) : QColor(Qt::white));
    painter->drawText(*layout.badge, Qt::AlignCenter, variantBadgeText(*clip));
  }

  const QFont body = styledFont(TextStyle::body);
  painter->setFont(body);
  painter->setPen(text);
  painter->drawText(
      layout.name, Qt::AlignLeft | Qt::AlignVCenter,
      QFontMetrics(body).elidedText(clip->displayName, Qt::ElideRight, layout.name.width()));
  if (layout.changed) {
    painter->setFont(styledFont(TextStyle::caption));
    painter->setPen(selected ? text : warningOrange());
    painter->drawText(*layout.changed, Qt::AlignLeft | Qt::AlignVCenter, changedText());
  }

  painter->setFont(styledFont(TextStyle::caption));
  painter->setPen(secondary);
  painter->drawText(layout.window, Qt::AlignLeft | Qt::AlignVCenter, clipWindowText(*clip));

  // The keyboard's place in the list, drawn by hand because not every style marks it.
  if (option.state & QStyle::State_HasFocus) {
    QPen focus(selected ? palette.color(QPalette::HighlightedText) : accentColor(palette), 2);
    painter->setPen(focus);
    painter->setBrush(Qt::NoBrush);
    // The pen is 2 pixels wide and reaches 1 pixel to either side of its path, so the inset keeps
    // the frame inside the row.
    painter->drawRoundedRect(QRectF(option.rect).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
  }
  painter->restore();
}

// The taller of text and thumbnail decides. With line heights of 17 and 14 the text needs 17 + 2 +
// 14 = 33, less than the picture's 36, so the row is 46 high.
QSize ClipRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const {
  const QFontMetrics caption(styledFont(TextStyle::caption));
  const int textHeight = firstLineHeight() + lineSpacing + caption.height();
  return {200, 2 * verticalPadding + std::max(textHeight, clipThumbnailSize.height())};
}

bool ClipRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                const QStyleOptionViewItem &option, const QModelIndex &index) {
  const MiravelProjectClip *clip = clipOf(index);
  if (event->type() == QEvent::ToolTip && clip) {
    const ClipRowLayout layout = clipRowLayout(option.rect, *clip);
    if (layout.badge && layout.badge->contains(event->pos())) {
      // Given the badge's rectangle, Qt hides the tooltip once the cursor leaves it.
      QToolTip::showText(event->globalPos(), variantBadgeHelpText(), view, *layout.badge);
      return true;
    }
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  return QStyledItemDelegate::helpEvent(event, view, option, index);
}
