#pragma once

#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QAudioOutput;
class QMediaPlayer;
class QSlider;
class QToolButton;
class VideoFrameView;

// What a preview shows: a local file from a start time, optionally only up to an end time (a
// clip's segment), with the file's length as far as it is known beforehand.
struct PreviewItem {
  QUuid id;
  QString sourcePath;
  double startSeconds = 0;
  std::optional<double> endSeconds;
  double durationSeconds = 0;
};

// A video preview of a local file with play/pause and a position slider. It shows the frame at a
// start time and never starts playing by itself; with an end time, playing stops there and goes
// back to the start, so a clip's preview never runs past its segment. The slider shows the
// requested position at once, also before the file has loaded. A new item (another clip or
// another source file) gets a new player; a new start time of the same item only seeks. Loading,
// decoding and seeking happen inside the media framework, off the user-interface thread, so
// nothing here waits. A file that cannot be played leaves the preview empty.
class MediaPreview : public QWidget {
  Q_OBJECT

public:
  explicit MediaPreview(double cornerRadius, QWidget *parent = nullptr);
  ~MediaPreview() override;

  void present(const PreviewItem &item);

  QMediaPlayer *player() const { return player_.get(); }
  QSlider *positionSlider() const { return position_; }
  QToolButton *playButton() const { return playPause_; }
  const QString &sourcePath() const { return sourcePath_; }
  // The position the preview was last asked to show, in milliseconds.
  qint64 requestedPositionMilliseconds() const { return requestedPositionMilliseconds_; }

private:
  void createPlayer();
  void seekToRequestedPosition();
  void togglePlayback();
  void showPosition(qint64 milliseconds);
  void stopAtSegmentEnd(qint64 milliseconds);

  VideoFrameView *video_;
  QToolButton *playPause_;
  QSlider *position_;
  std::unique_ptr<QAudioOutput> audio_;
  std::unique_ptr<QMediaPlayer> player_;
  QUuid itemId_;
  QString sourcePath_;
  qint64 requestedPositionMilliseconds_ = 0;
  std::optional<qint64> endPositionMilliseconds_;
  bool loaded_ = false;
};

// A time in seconds as a player position; what is not a number or negative becomes 0.
qint64 playerPositionMilliseconds(double seconds);
