/*
 * Shows a video or photo by trading messages with a PreviewPlayback on another thread. present()
 * and presentStill() raise generation_ when the item differs from the shown one and queue a
 * request carrying that number. Reports come back through the take functions, which drop those
 * with another number, so a slow answer about an earlier file cannot touch the widgets of the
 * current one. The members are used only on the widget's own thread and need no locks; queued work
 * and photo decoding get copies.
 */
#include "ui/MediaPreview.h"

#include "render/ClipThumbnail.h"
#include "ui/PreviewPlayback.h"
#include "ui/VideoFrameView.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <climits>
#include <cmath>

// Rounds to the nearest millisecond, halves away from zero: 0.0625 s is 62.5 ms and becomes 63.
// The finite check is needed because llround has no defined result for infinity or NaN.
qint64 playerPositionMilliseconds(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) {
    return 0;
  }
  return std::llround(seconds * 1000.0);
}

namespace {

// QSlider counts in int while positions are qint64, so a length beyond INT_MAX milliseconds, about
// 24.8 days, stops at the limit instead of wrapping round.
int sliderValue(qint64 milliseconds) {
  return static_cast<int>(std::clamp<qint64>(milliseconds, 0, INT_MAX));
}

} // namespace

MediaPreview::MediaPreview(double cornerRadius, QWidget *parent)
    : QWidget(parent), video_(new VideoFrameView(cornerRadius, this)),
      playPause_(new QToolButton(this)), position_(new QSlider(Qt::Horizontal, this)),
      playback_(new PreviewPlayback) {
  connect(playback_, &PreviewPlayback::loaded, this,
          [this](quint64 generation, const QString &, qint64 duration) {
            takeLoaded(generation, duration);
          });
  connect(playback_, &PreviewPlayback::positionChanged, this, &MediaPreview::takePosition);
  connect(playback_, &PreviewPlayback::playingChanged, this, &MediaPreview::takePlaying);
  connect(playback_, &PreviewPlayback::pictureReady, this, &MediaPreview::takePicture);

  playPause_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  playPause_->setAutoRaise(true);
  playPause_->setEnabled(false);
  position_->setEnabled(false);
  connect(playPause_, &QToolButton::clicked, this,
          [this] { toPlayback([](PreviewPlayback &playback) { playback.togglePlayback(); }); });
  connect(position_, &QSlider::sliderMoved, this, [this](int milliseconds) {
    toPlayback([milliseconds](PreviewPlayback &playback) { playback.seek(milliseconds); });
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

// The player is taken down on its own thread, after whatever it is still doing. Once the playback
// has ended (the application going away) it is gone already.
MediaPreview::~MediaPreview() {
  if (playback_) {
    playback_->deleteLater();
  }
}

// The work is copied and runs later on the playback's thread, so it must capture values, not
// references or this widget. With the playback as context, calls still queued when it is destroyed
// are dropped.
template <typename Work> void MediaPreview::toPlayback(Work work) {
  PreviewPlayback *playback = playback_;
  if (playback == nullptr) {
    return;
  }
  QMetaObject::invokeMethod(
      playback, [playback, work] { work(*playback); }, Qt::QueuedConnection);
}

void MediaPreview::present(const PreviewItem &item) {
  const qint64 position = playerPositionMilliseconds(item.startSeconds);
  const std::optional<qint64> end =
      item.endSeconds ? std::optional<qint64>(playerPositionMilliseconds(*item.endSeconds))
                      : std::nullopt;
  // The check of generation_ keeps the very first item from matching the default-constructed
  // members. A changed start or end alone keeps the generation, so the loaded length and the
  // enabled controls survive; a different id, path or revision starts over with the controls off
  // until takeLoaded().
  const bool sameItem = generation_ > 0 && item.id == itemId_ && item.sourcePath == sourcePath_ &&
                        item.revision == revision_;
  if (sameItem && position == requestedPositionMilliseconds_ && end == endPositionMilliseconds_) {
    return;
  }
  requestedPositionMilliseconds_ = position;
  endPositionMilliseconds_ = end;
  if (!sameItem) {
    ++generation_;
    itemId_ = item.id;
    sourcePath_ = item.sourcePath;
    revision_ = item.revision;
    playPause_->setEnabled(false);
    position_->setEnabled(false);
    setPlaying(false);
    video_->clear();
    // The player reports the real length once it has opened the file; until then the known
    // length places the slider, so that it never shows the position of the item before.
    position_->setRange(0, sliderValue(playerPositionMilliseconds(item.durationSeconds)));
  }
  // Must follow setRange(), since the slider clamps its value to the range it has at that moment.
  showPosition(position);
  request();
}

void MediaPreview::presentStill(const QUuid &id, const QString &photoPath) {
  if (generation_ > 0 && id == itemId_ && photoPath == sourcePath_) {
    return;
  }
  ++generation_;
  itemId_ = id;
  sourcePath_ = photoPath;
  revision_.clear();
  requestedPositionMilliseconds_ = 0;
  endPositionMilliseconds_.reset();
  playPause_->setEnabled(false);
  position_->setEnabled(false);
  position_->setRange(0, 0);
  setPlaying(false);
  video_->clear();
  // An empty source closes the player's earlier file, which would otherwise go on playing unseen.
  const PlaybackRequest closing{generation_, QString(), 0, std::nullopt, QString()};
  toPlayback([closing](PreviewPlayback &playback) { playback.show(closing); });
  const quint64 generation = generation_;
  // In device pixels, so the picture stays sharp on scaled screens: a 400 by 300 view at ratio 2
  // asks for 800 by 600.
  const QSize bound = video_->size() * video_->devicePixelRatioF();
  auto *decoding = new QFutureWatcher<QImage>(this);
  // The decoding is not stopped when another item is presented; takePicture() drops its picture by
  // the captured generation, and the watcher is deleted either way.
  connect(decoding, &QFutureWatcher<QImage>::finished, this, [this, decoding, generation] {
    const QImage picture = decoding->result();
    if (!picture.isNull()) {
      takePicture(generation, picture);
    }
    decoding->deleteLater();
  });
  decoding->setFuture(
      QtConcurrent::run([photoPath, bound] { return clipThumbnail(photoPath, 0, bound); }));
}

void MediaPreview::request() {
  const PlaybackRequest request{generation_, sourcePath_, requestedPositionMilliseconds_,
                                endPositionMilliseconds_, revision_};
  toPlayback([request](PreviewPlayback &playback) { playback.show(request); });
}

void MediaPreview::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  const QSize pictureSize = video_->size() * video_->devicePixelRatioF();
  toPlayback([pictureSize](PreviewPlayback &playback) { playback.setPictureSize(pictureSize); });
}

void MediaPreview::takeLoaded(quint64 generation, qint64 durationMilliseconds) {
  if (generation != generation_) {
    return;
  }
  playPause_->setEnabled(true);
  position_->setEnabled(true);
  position_->setRange(0, sliderValue(durationMilliseconds));
  emit sourceLoaded(sourcePath_);
}

void MediaPreview::takePosition(quint64 generation, qint64 milliseconds) {
  // While the user holds the handle, playback reports would pull it away from under the mouse.
  if (generation == generation_ && !position_->isSliderDown()) {
    showPosition(milliseconds);
  }
}

void MediaPreview::takePlaying(quint64 generation, bool playing) {
  if (generation == generation_) {
    setPlaying(playing);
  }
}

void MediaPreview::takePicture(quint64 generation, const QImage &picture) {
  if (generation == generation_) {
    video_->showPicture(picture);
  }
}

void MediaPreview::setPlaying(bool playing) {
  playPause_->setIcon(
      style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
  if (playing_ != playing) {
    playing_ = playing;
    emit playingChanged(playing);
  }
}

void MediaPreview::showPosition(qint64 milliseconds) {
  // setValue() also emits sliderMoved while the handle is held, which would send a seek back to
  // the player for a position that was only being displayed.
  const QSignalBlocker blocker(position_);
  position_->setValue(sliderValue(milliseconds));
}
