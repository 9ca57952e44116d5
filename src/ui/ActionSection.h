#pragma once

#include <QWidget>

class QPushButton;

// The untitled last section of the form: start, stop and reset. (The finished film is offered in
// the status header, where it is in sight.)
class ActionSection : public QWidget {
  Q_OBJECT

public:
  explicit ActionSection(QWidget *parent = nullptr);

  // Start and reset are refused while a render runs; stop only works then.
  void setRunning(bool running);
  // A cancelled render is still ending: everything stays refused, stop included, until it has.
  void setWindingDown(bool windingDown);

  QPushButton *startButton() const { return start_; }
  QPushButton *stopButton() const { return stop_; }
  QPushButton *defaultsButton() const { return defaults_; }

signals:
  void startRequested();
  void stopRequested();
  void defaultsRequested();

private:
  void updateEnabled();

  bool running_ = false;
  bool windingDown_ = false;
  QPushButton *start_;
  QPushButton *stop_;
  QPushButton *defaults_;
};
