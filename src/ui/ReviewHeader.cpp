/*
 * Flows a title and its buttons into lines without a Qt layout. linesFor decides the breaks for a
 * given width, and the line count, the height for a width and the placement all build on it, so
 * they agree with each other. A new button or a layout request first announces the changed size to
 * the parent's layout and then places the widgets again.
 */
#include "ui/ReviewHeader.h"

#include <QEvent>
#include <QResizeEvent>

#include <algorithm>

namespace {

constexpr int buttonSpacing = 6;
constexpr int lineSpacing = 6;
// The least room between the title and the first button beside it.
constexpr int titleGap = 12;

} // namespace

ReviewHeader::ReviewHeader(QWidget *title, QWidget *parent) : QWidget(parent), title_(title) {
  title_->setParent(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Without this flag a parent layout would not ask for heightForWidth and would give wrapped
  // lines no extra height.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ReviewHeader::addButton(QWidget *button) {
  button->setParent(this);
  buttons_.push_back(button);
  updateGeometry();
  arrange();
}

int ReviewHeader::lineCount() const {
  return static_cast<int>(linesFor(width()).size());
}

std::vector<ReviewHeader::Line> ReviewHeader::linesFor(int width) const {
  std::vector<Line> lines(1);
  lines.back().items.push_back(title_);
  lines.back().height = title_->sizeHint().height();
  int used = title_->sizeHint().width() + titleGap;
  for (QWidget *button : buttons_) {
    // isHidden stays false while merely a parent is not shown yet, so the lines can be worked out
    // before the window appears.
    if (button->isHidden()) {
      continue;
    }
    const QSize size = button->sizeHint();
    const bool first = lines.back().items.empty();
    // With a title 100 wide and buttons of 80, a width of 290 holds two buttons: used goes from
    // 112 to 198 to 284, and the third would reach 364. A button wider than the header still gets
    // a line, because after a break it is added without another check.
    if (!first && used + size.width() > width) {
      lines.emplace_back();
      used = 0;
    }
    Line &line = lines.back();
    used += (line.items.empty() ? 0 : buttonSpacing) + size.width();
    line.items.push_back(button);
    line.height = std::max(line.height, size.height());
  }
  return lines;
}

bool ReviewHeader::hasHeightForWidth() const {
  return true;
}

int ReviewHeader::heightForWidth(int width) const {
  const std::vector<Line> lines = linesFor(width);
  int height = 0;
  for (const Line &line : lines) {
    height += line.height;
  }
  // The title is always on the first line, so there is at least one line and the gaps are one
  // fewer than the lines.
  return height + lineSpacing * static_cast<int>(lines.size() - 1);
}

QSize ReviewHeader::sizeHint() const {
  int width = title_->sizeHint().width() + titleGap;
  for (QWidget *button : buttons_) {
    if (!button->isHidden()) {
      width += button->sizeHint().width() + buttonSpacing;
    }
  }
  return {width, heightForWidth(width)};
}

QSize ReviewHeader::minimumSizeHint() const {
  // The widest single item sets the least width, since everything else can wrap; the height is the
  // one that this width leads to.
  int width = title_->minimumSizeHint().width();
  for (QWidget *button : buttons_) {
    width = std::max(width, button->sizeHint().width());
  }
  return {width, heightForWidth(width)};
}

void ReviewHeader::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  arrange();
}

bool ReviewHeader::event(QEvent *event) {
  // A button shown, hidden or retitled changes the lines.
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    arrange();
  }
  return QWidget::event(event);
}

void ReviewHeader::arrange() {
  int y = 0;
  for (const Line &line : linesFor(width())) {
    int x = width();
    // Walking backwards puts the last button at the right edge and each earlier one to its left,
    // which keeps the order in which they were added. The title ignores x and stays at the left.
    for (auto item = line.items.rbegin(); item != line.items.rend(); ++item) {
      const QSize size = (*item)->sizeHint();
      if (*item == title_) {
        (*item)->setGeometry(0, y + (line.height - size.height()) / 2, size.width(), size.height());
        continue;
      }
      x -= size.width();
      (*item)->setGeometry(x, y + (line.height - size.height()) / 2, size.width(), size.height());
      x -= buttonSpacing;
    }
    y += line.height + lineSpacing;
  }
}
