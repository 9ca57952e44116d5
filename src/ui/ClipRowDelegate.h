#pragma once

#include "model/MiravelProject.h"

#include <QRect>
#include <QStyledItemDelegate>

#include <optional>

// Where the parts of a clip row lie.
struct ClipRowLayout {
  QRect thumbnail;
  QRect index;
  std::optional<QRect> badge;
  QRect name;
  std::optional<QRect> changed;
  QRect window;
};

ClipRowLayout clipRowLayout(const QRect &row, const MiravelProjectClip &clip);

// Draws a clip row: the thumbnail (a placeholder until it is made), the number, the badge of a clip
// with several recordings, the name, the changed mark, and the segment window below. The badge
// explains itself in a tooltip.
class ClipRowDelegate : public QStyledItemDelegate {
  Q_OBJECT

public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                 const QModelIndex &index) override;
};

QString variantBadgeText(const MiravelProjectClip &clip);
QString variantBadgeHelpText();
