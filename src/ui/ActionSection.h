#pragma once

#include <QWidget>

class QPushButton;

// The untitled last section of the form: start, stop and reset, and the button that shows the
// finished output file in the file manager.
class ActionSection : public QWidget {
  Q_OBJECT

public:
  explicit ActionSection(QWidget *parent = nullptr);

  // Start and reset are refused while a render runs; stop only works then.
  void setRunning(bool running);
  // A cancelled render is still ending: everything stays refused, stop included, until it has.
  void setWindingDown(bool windingDown);
  // The reveal button is there only while a finished output file is known.
  void setFinishedOutput(bool present);

  QPushButton *startButton() const { return start_; }
  QPushButton *stopButton() const { return stop_; }
  QPushButton *defaultsButton() const { return defaults_; }
  QPushButton *revealButton() const { return reveal_; }

signals:
  void startRequested();
  void stopRequested();
  void defaultsRequested();
  void revealRequested();

private:
  void updateEnabled();

  bool running_ = false;
  bool windingDown_ = false;
  QPushButton *start_;
  QPushButton *stop_;
  QPushButton *defaults_;
  QPushButton *reveal_;
};
