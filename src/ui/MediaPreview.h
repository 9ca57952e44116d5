#pragma once

#include <QUuid>
#include <QWidget>

#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QSlider;
class QToolButton;
class VideoFrameView;

// A video preview of a local file with play/pause and a position slider. It shows the frame at a
// start time and never starts playing by itself. A new item (another clip or another source file)
// gets a new player; a new start time of the same item only seeks. Loading and seeking happen
// inside the media framework, so nothing here waits. A file that cannot be played leaves the
// preview empty.
class MediaPreview : public QWidget {
  Q_OBJECT

public:
  explicit MediaPreview(double cornerRadius, QWidget *parent = nullptr);
  ~MediaPreview() override;

  void present(const QUuid &itemId, const QString &sourcePath, double startSeconds);

  QMediaPlayer *player() const { return player_.get(); }
  const QString &sourcePath() const { return sourcePath_; }
  // The position the preview was last asked to show, in milliseconds.
  qint64 requestedPositionMilliseconds() const { return requestedPositionMilliseconds_; }

private:
  void createPlayer();
  void seekToRequestedPosition();
  void togglePlayback();

  VideoFrameView *video_;
  QToolButton *playPause_;
  QSlider *position_;
  std::unique_ptr<QAudioOutput> audio_;
  std::unique_ptr<QMediaPlayer> player_;
  QUuid itemId_;
  QString sourcePath_;
  qint64 requestedPositionMilliseconds_ = 0;
  bool loaded_ = false;
};

// A time in seconds as a player position; what is not a number or negative becomes 0.
qint64 playerPositionMilliseconds(double seconds);
