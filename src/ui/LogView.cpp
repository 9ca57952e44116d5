#include "ui/LogView.h"

#include "model/RenderLog.h"
#include "ui/TextStyles.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

LogView::LogView(QWidget *parent)
    : RoundedFrame(QPalette::Base, 8, parent), text_(new QPlainTextEdit(this)),
      details_(new QCheckBox(QStringLiteral("Details"), this)) {
  text_->setReadOnly(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text_->setFont(styledFont(TextStyle::monospacedCaption));
  text_->setFrameShape(QFrame::NoFrame);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setUndoRedoEnabled(false);
  // The frame draws the text background with its rounded corners; the view stays see-through.
  QPalette transparent = text_->palette();
  transparent.setColor(QPalette::Base, Qt::transparent);
  text_->setPalette(transparent);
  text_->viewport()->setAutoFillBackground(false);

  details_->setToolTip(
      QStringLiteral("Zeigt auch die Ausgaben von ffmpeg und ffprobe, zum Beispiel bei Fehlern."));
  applyTextStyle(details_, TextStyle::caption);
  connect(details_, &QCheckBox::toggled, this, [this] { rebuild(); });

  // The text lays itself out after a change; the view moves to the new end once it knows it.
  QScrollBar *bar = text_->verticalScrollBar();
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar] {
    if (followsLastLine_) {
      bar->setValue(bar->maximum());
    }
  });
  connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
    if (!changingText_) {
      followsLastLine_ = value >= bar->maximum();
    }
  });

  auto *top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->addStretch();
  top->addWidget(details_);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 4, 4, 4);
  layout->setSpacing(0);
  layout->addLayout(top);
  layout->addWidget(text_, 1);
}

template <typename Change> void LogView::changeText(Change change) {
  changingText_ = true;
  change();
  changingText_ = false;
  if (followsLastLine_) {
    // The text view brings its cursor into sight when it is shown again (for example when the
    // review panel appears above it), so the cursor waits at the end, unless the user is
    // selecting.
    if (!text_->textCursor().hasSelection()) {
      text_->moveCursor(QTextCursor::End);
    }
    QScrollBar *bar = text_->verticalScrollBar();
    bar->setValue(bar->maximum());
  }
}

bool LogView::shows(const QString &line) const {
  return details_->isChecked() || isTimestampedLogLine(line);
}

QStringList LogView::shownLines() const {
  QStringList shown;
  for (const QString &line : lines_) {
    if (shows(line)) {
      shown.append(line);
    }
  }
  return shown;
}

void LogView::setDetailsShown(bool shown) {
  details_->setChecked(shown);
}

void LogView::resetLines(const QStringList &lines) {
  lines_ = lines;
  rebuild();
}

void LogView::rebuild() {
  followsLastLine_ = true;
  changeText([this] { text_->setPlainText(shownLines().join(QLatin1Char('\n'))); });
}

void LogView::appendLines(const QStringList &lines) {
  if (lines.isEmpty()) {
    return;
  }
  lines_.append(lines);
  QStringList shown;
  for (const QString &line : lines) {
    if (shows(line)) {
      shown.append(line);
    }
  }
  if (shown.isEmpty()) {
    return;
  }
  // An empty document already has its one empty block; the first line goes into it.
  changeText([this, &shown] {
    if (text_->document()->isEmpty()) {
      text_->setPlainText(shown.join(QLatin1Char('\n')));
    } else {
      text_->appendPlainText(shown.join(QLatin1Char('\n')));
    }
  });
}

void LogView::removeFrontLines(qsizetype count) {
  count = std::min(count, lines_.size());
  if (count <= 0) {
    return;
  }
  const auto removed = std::count_if(lines_.begin(), lines_.begin() + count,
                                     [this](const QString &line) { return shows(line); });
  lines_.remove(0, count);
  if (removed == 0) {
    return;
  }
  changeText([this, removed] {
    QTextCursor cursor(text_->document());
    cursor.movePosition(QTextCursor::Start);
    // Past the removed lines and their line breaks; at the very end there is no break left.
    if (!cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, int(removed))) {
      cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
  });
}
