#pragma once

#include <QString>

#include <cstdio>

// A one-line progress bar on a terminal, redrawn in place. Does nothing on anything else.
class ProgressLine {
public:
  explicit ProgressLine(FILE *terminal);

  void update(double fraction, const QString &text);
  // Removes the line, so that other output starts at the left margin.
  void clear();
  // Draws the line again after other output.
  void redraw();

private:
  FILE *terminal_;
  bool active_;
  double fraction_ = 0;
  QString text_;
  bool shown_ = false;
};
