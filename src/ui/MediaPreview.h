#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class PreviewPlayback;
class QImage;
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
  // Tells apart what one path held at different times: a clip made again under its old path is
  // opened anew rather than taken for the item already shown.
  QString revision;
};

// A video preview of a local file with play/pause and a position slider. It shows the frame at a
// start time and never starts playing by itself; with an end time, playing stops there and goes
// back to the start, so a clip's preview never runs past its segment. The slider shows the
// requested position at once, also before the file has loaded. The player works on a thread of
// its own (see PreviewPlayback): this widget only sends requests and shows the pictures and
// positions that come back, so nothing here waits for the media framework. A file that cannot be
// played leaves the preview empty. A photo is shown as a still instead (presentStill).
class MediaPreview : public QWidget {
  Q_OBJECT

public:
  explicit MediaPreview(double cornerRadius, QWidget *parent = nullptr);
  ~MediaPreview() override;

  void present(const PreviewItem &item);
  // Shows the photo at `photoPath` as a still, upright, decoded on a worker; nothing plays and the
  // player lets go of its earlier file. A photo that cannot be read leaves the preview empty.
  void presentStill(const QUuid &id, const QString &photoPath);

  QSlider *positionSlider() const { return position_; }
  QToolButton *playButton() const { return playPause_; }
  VideoFrameView *frameView() const { return video_; }
  const QString &sourcePath() const { return sourcePath_; }
  // The position the preview was last asked to show, in milliseconds.
  qint64 requestedPositionMilliseconds() const { return requestedPositionMilliseconds_; }
  bool isPlaying() const { return playing_; }

signals:
  // The shown item's file is open and can be played.
  void sourceLoaded(const QString &sourcePath);
  void playingChanged(bool playing);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void request();
  void takeLoaded(quint64 generation, qint64 durationMilliseconds);
  void takePosition(quint64 generation, qint64 milliseconds);
  void takePlaying(quint64 generation, bool playing);
  void takePicture(quint64 generation, const QImage &picture);
  void showPosition(qint64 milliseconds);
  void setPlaying(bool playing);
  template <typename Work> void toPlayback(Work work);

  VideoFrameView *video_;
  QToolButton *playPause_;
  QSlider *position_;
  // Null once the playback has ended while this preview was still open.
  QPointer<PreviewPlayback> playback_;
  // Counts the items shown; reports about an earlier item are ignored.
  quint64 generation_ = 0;
  QUuid itemId_;
  QString sourcePath_;
  QString revision_;
  qint64 requestedPositionMilliseconds_ = 0;
  std::optional<qint64> endPositionMilliseconds_;
  bool playing_ = false;
};

// A time in seconds as a player position; what is not a number or negative becomes 0.
qint64 playerPositionMilliseconds(double seconds);
