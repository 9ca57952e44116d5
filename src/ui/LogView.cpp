#include "ui/LogView.h"

#include "ui/LogModel.h"
#include "ui/TextStyles.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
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

  // Only the user's own scrolling decides whether the view stays on the last line; a view on the
  // last line keeps it in sight when it is resized (for example when the review panel appears).
  QScrollBar *scrollBar = list_->verticalScrollBar();
  connect(scrollBar, &QScrollBar::actionTriggered, this, [this, scrollBar] {
    showsLastLine_ = scrollBar->sliderPosition() >= scrollBar->maximum();
  });
  list_->viewport()->installEventFilter(this);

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

bool LogView::eventFilter(QObject *watched, QEvent *event) {
  if (watched == list_->viewport() && event->type() == QEvent::Resize && showsLastLine_) {
    // The list updates its scroll range after the resize; scroll once that is done.
    QTimer::singleShot(0, list_, [this] { list_->scrollToBottom(); });
  }
  return RoundedFrame::eventFilter(watched, event);
}

void LogView::followLastLine() {
  showsLastLine_ = true;
  const int count = model_->rowCount();
  if (count >= 1) {
    list_->scrollTo(model_->index(count - 1), QAbstractItemView::PositionAtBottom);
  }
}
