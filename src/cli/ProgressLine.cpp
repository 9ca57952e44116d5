/*
 * Remembers the latest fraction and text, so that the line can be wiped for other output and drawn
 * again afterwards. Each drawing returns to the left margin and erases the old line first. Whether
 * the stream is a terminal is decided once, in the constructor.
 */
#include "cli/ProgressLine.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

ProgressLine::ProgressLine(FILE *terminal)
    : terminal_(terminal), active_(::isatty(::fileno(terminal)) != 0) {}

void ProgressLine::update(double fraction, const QString &text) {
  fraction_ = std::clamp(fraction, 0.0, 1.0);
  text_ = text;
  redraw();
}

void ProgressLine::clear() {
  if (active_ && shown_) {
    std::fputs("\r\033[K", terminal_);
    std::fflush(terminal_);
    shown_ = false;
  }
}

void ProgressLine::redraw() {
  if (!active_) {
    return;
  }
  constexpr int width = 30;
  // Rounded down, so that the bar is full only at 1: 0.5 fills 15 of 30 places, 0.99 fills 29.
  const int filled = int(std::floor(fraction_ * width));
  const QString bar = QString(filled, QLatin1Char('#')) + QString(width - filled, QLatin1Char('.'));
  const QString line = QStringLiteral("\r\033[K[%1] %2 %  %3")
                           .arg(bar)
                           .arg(int(std::floor(fraction_ * 100)), 3)
                           .arg(text_);
  std::fputs(line.toUtf8().constData(), terminal_);
  std::fflush(terminal_);
  shown_ = true;
}
