#include "ui/LogView.h"

#include "ui/LogModel.h"
#include "ui/TextStyles.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QListView>
#include <QVBoxLayout>

#include <algorithm>

LogView::LogView(QWidget *parent)
    : RoundedFrame(QPalette::Base, 8, parent), model_(new LogModel(this)),
      list_(new QListView(this)) {
  list_->setModel(model_);
  list_->setFont(styledFont(TextStyle::monospacedCaption));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setUniformItemSizes(true);
  list_->setSpacing(2);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list_->setTextElideMode(Qt::ElideRight);
  // The frame draws the text background with its rounded corners; the list stays see-through.
  QPalette transparent = list_->palette();
  transparent.setColor(QPalette::Base, Qt::transparent);
  list_->setPalette(transparent);

  auto *copy = new QAction(list_);
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WidgetShortcut);
  list_->addAction(copy);
  connect(copy, &QAction::triggered, this, [this] {
    const QString text = selectedText();
    if (!text.isEmpty()) {
      QGuiApplication::clipboard()->setText(text);
    }
  });

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->addWidget(list_);
}

void LogView::resetLines(const QStringList &lines) {
  model_->reset(lines);
  followLastLine();
}

void LogView::appendLines(const QStringList &lines) {
  if (lines.isEmpty()) {
    return;
  }
  model_->append(lines);
  followLastLine();
}

void LogView::removeFrontLines(qsizetype count) {
  if (count <= 0) {
    return;
  }
  model_->removeFront(count);
  followLastLine();
}

QString LogView::selectedText() const {
  QModelIndexList selected = list_->selectionModel()->selectedRows();
  std::sort(selected.begin(), selected.end(),
            [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
  QStringList lines;
  for (const QModelIndex &index : selected) {
    lines.append(model_->lines().at(index.row()));
  }
  return lines.join(QLatin1Char('\n'));
}

void LogView::followLastLine() {
  const int count = model_->rowCount();
  if (count >= 1) {
    list_->scrollTo(model_->index(count - 1), QAbstractItemView::PositionAtBottom);
  }
}
