#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Asks ffmpeg for its encoders on a worker thread whenever the chosen executable changes and
// announces the answer on the user-interface thread. An answer for an executable that is no
// longer chosen is dropped.
class HardwareEncoderCheck : public QObject {
  Q_OBJECT

public:
  explicit HardwareEncoderCheck(QObject *parent = nullptr);

  void check(const std::optional<QString> &ffmpegExecutable);
  // The last answer; none before the first one arrives.
  const std::optional<bool> &available() const { return available_; }

signals:
  void answered(bool available);

private:
  std::optional<QString> asked_;
  bool askedOnce_ = false;
  unsigned generation_ = 0;
  std::optional<bool> available_;
};
