/*
 * Plays one segment of a video file, with a play button and a position slider. present() takes an
 * item and either seeks in the current player or builds a new one; seeking waits until the file
 * has loaded. While playing, each position report moves the slider and is checked against the
 * segment's end, where playback pauses and returns to the start. The requested start and the
 * optional end, both in milliseconds, are shared by all these steps.
 */
#include "ui/MediaPreview.h"

#include "ui/VideoFrameView.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

qint64 playerPositionMilliseconds(double seconds) {
  // NaN, infinity and negative times become 0, since rounding a non-finite value gives no usable
  // integer; 1.5 seconds give 1500.
  if (!std::isfinite(seconds) || seconds <= 0) {
    return 0;
  }
  return std::llround(seconds * 1000.0);
}

MediaPreview::MediaPreview(double cornerRadius, QWidget *parent)
    : QWidget(parent), video_(new VideoFrameView(cornerRadius, this)),
      playPause_(new QToolButton(this)), position_(new QSlider(Qt::Horizontal, this)) {
  playPause_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  playPause_->setAutoRaise(true);
  playPause_->setEnabled(false);
  position_->setEnabled(false);
  connect(playPause_, &QToolButton::clicked, this, &MediaPreview::togglePlayback);
  // sliderMoved is sent while the user drags, not when code sets the value, so playback moving the
  // slider causes no seek.
  connect(position_, &QSlider::sliderMoved, this, [this](int milliseconds) {
    if (player_) {
      player_->setPosition(milliseconds);
    }
  });

  auto *controls = new QHBoxLayout;
  controls->setContentsMargins(4, 0, 4, 0);
  controls->addWidget(playPause_);
  controls->addWidget(position_);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(video_, 1);
  layout->addLayout(controls);
}

MediaPreview::~MediaPreview() = default;

void MediaPreview::present(const PreviewItem &item) {
  const qint64 position = playerPositionMilliseconds(item.startSeconds);
  // Updated before the early return below, so a changed end takes effect without a new player.
  endPositionMilliseconds_ =
      item.endSeconds ? std::optional<qint64>(playerPositionMilliseconds(*item.endSeconds))
                      : std::nullopt;
  // The same item in the same file keeps its player. It seeks only when the start has changed, so
  // presenting an unchanged item again does not disturb playback.
  if (player_ && item.id == itemId_ && item.sourcePath == sourcePath_) {
    if (position != requestedPositionMilliseconds_) {
      requestedPositionMilliseconds_ = position;
      showPosition(position);
      seekToRequestedPosition();
    }
    return;
  }
  itemId_ = item.id;
  sourcePath_ = item.sourcePath;
  requestedPositionMilliseconds_ = position;
  createPlayer();
  // The player reports the real length once it has loaded the file; until then the known length
  // places the slider, so that it never shows the position of the item before.
  position_->setRange(0, static_cast<int>(std::min<qint64>(
                             playerPositionMilliseconds(item.durationSeconds), INT_MAX)));
  showPosition(position);
}

void MediaPreview::createPlayer() {
  // The player goes before the audio output it uses, and its signals end with it. The controls
  // stay disabled until the new file has loaded.
  player_.reset();
  audio_.reset();
  loaded_ = false;
  playPause_->setEnabled(false);
  position_->setEnabled(false);
  playPause_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));

  audio_ = std::make_unique<QAudioOutput>();
  player_ = std::make_unique<QMediaPlayer>();
  player_->setAudioOutput(audio_.get());
  player_->setVideoSink(video_->videoSink());
  video_->clear();

  QMediaPlayer *player = player_.get();
  connect(player, &QMediaPlayer::mediaStatusChanged, this,
          [this, player](QMediaPlayer::MediaStatus status) {
            // The loaded status can be reported more than once; the flag lets only the first
            // report pause and seek.
            if (status != QMediaPlayer::LoadedMedia || loaded_) {
              return;
            }
            loaded_ = true;
            playPause_->setEnabled(true);
            position_->setEnabled(true);
            // Pausing shows a frame without playing. The pipeline takes a seek only once the
            // pause has been handled, hence the posted seek.
            player->pause();
            // The player is the timer's context, so the seek is dropped if the player is deleted
            // before it runs.
            QTimer::singleShot(0, player, [this] { seekToRequestedPosition(); });
          });
  connect(player, &QMediaPlayer::durationChanged, this, [this](qint64 milliseconds) {
    position_->setRange(0, static_cast<int>(std::min<qint64>(milliseconds, INT_MAX)));
  });
  connect(player, &QMediaPlayer::positionChanged, this, [this](qint64 milliseconds) {
    // While the user holds the slider, playback must not pull it away.
    if (!position_->isSliderDown()) {
      showPosition(milliseconds);
    }
    stopAtSegmentEnd(milliseconds);
  });
  connect(
      player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        playPause_->setIcon(style()->standardIcon(
            state == QMediaPlayer::PlayingState ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
      });
  // The source is set after the connections, so that no status or duration report is missed.
  player->setSource(QUrl::fromLocalFile(sourcePath_));
}

void MediaPreview::seekToRequestedPosition() {
  // Before loading nothing happens here; the load handler calls this again and then uses the
  // newest requested position.
  if (player_ && loaded_) {
    player_->setPosition(requestedPositionMilliseconds_);
  }
}

void MediaPreview::togglePlayback() {
  if (!player_) {
    return;
  }
  if (player_->playbackState() == QMediaPlayer::PlayingState) {
    player_->pause();
    return;
  }
  const qint64 position = player_->position();
  // Outside the segment, playing restarts at its start. With a segment from 2000 to 5000,
  // positions 1500 and 5000 both jump to 2000, while 3000 plays on. Without an end, only a
  // position before the start jumps.
  if (position < requestedPositionMilliseconds_ ||
      (endPositionMilliseconds_ && position >= *endPositionMilliseconds_)) {
    player_->setPosition(requestedPositionMilliseconds_);
  }
  player_->play();
}

void MediaPreview::showPosition(qint64 milliseconds) {
  // Blocking the signals keeps a position shown by code from looking like a change made by the
  // user.
  const QSignalBlocker blocker(position_);
  // The slider holds an int, so positions beyond INT_MAX milliseconds, about 24.8 days, stay at
  // its limit.
  position_->setValue(static_cast<int>(std::min<qint64>(milliseconds, INT_MAX)));
}

void MediaPreview::stopAtSegmentEnd(qint64 milliseconds) {
  // Checking for the playing state lets the user drag past the end while paused without being
  // thrown back to the start.
  if (player_ && endPositionMilliseconds_ && milliseconds >= *endPositionMilliseconds_ &&
      player_->playbackState() == QMediaPlayer::PlayingState) {
    // Back to the segment's start, ready to be played again.
    player_->pause();
    player_->setPosition(requestedPositionMilliseconds_);
  }
}
