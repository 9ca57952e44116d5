#include "ui/PreviewPlayback.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVideoSink>

#include <utility>

namespace {

QThread *playbackThread = nullptr;
// Lives on the playback thread, so that work can be handed to that thread.
QObject *threadAnchor = nullptr;
// Every playback in existence. Playbacks are made on the window's thread and go on the playback
// thread, hence the lock.
QMutex livingPlaybacksLock;
QSet<PreviewPlayback *> livingPlaybacks;

} // namespace

void endPreviewPlayback() {
  if (playbackThread == nullptr) {
    return;
  }
  // The media framework hands its reports to a player through its thread's event loop, and no
  // player may outlive that thread: its pipeline would go on reading the file while the process
  // ends. So every playback still living, also that of a window not yet deleted, goes on the
  // thread while its loop still runs, after what was queued before, and only then does the thread
  // end.
  QMetaObject::invokeMethod(
      threadAnchor,
      [] {
        QSet<PreviewPlayback *> remaining;
        {
          const QMutexLocker locker(&livingPlaybacksLock);
          remaining = livingPlaybacks;
        }
        qDeleteAll(remaining);
      },
      Qt::BlockingQueuedConnection);
  playbackThread->quit();
  playbackThread->wait();
  delete threadAnchor;
  threadAnchor = nullptr;
  delete playbackThread;
  playbackThread = nullptr;
}

QThread *previewPlaybackThread() {
  if (playbackThread == nullptr) {
    playbackThread = new QThread;
    playbackThread->setObjectName(QStringLiteral("Vorschau"));
    threadAnchor = new QObject;
    threadAnchor->moveToThread(playbackThread);
    playbackThread->start();
    qAddPostRoutine(endPreviewPlayback);
  }
  return playbackThread;
}

PreviewPlayback::PreviewPlayback() {
  moveToThread(previewPlaybackThread());
  const QMutexLocker locker(&livingPlaybacksLock);
  livingPlaybacks.insert(this);
}

PreviewPlayback::~PreviewPlayback() {
  {
    const QMutexLocker locker(&livingPlaybacksLock);
    livingPlaybacks.remove(this);
  }
  // The player goes before the sink and the audio output it uses.
  player_.reset();
}

void PreviewPlayback::createPlayer() {
  audio_ = std::make_unique<QAudioOutput>();
  sink_ = std::make_unique<QVideoSink>();
  player_ = std::make_unique<QMediaPlayer>();
  player_->setAudioOutput(audio_.get());
  player_->setVideoSink(sink_.get());
  connect(sink_.get(), &QVideoSink::videoFrameChanged, this, &PreviewPlayback::takeFrame);
  connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this,
          [this](QMediaPlayer::MediaStatus status) {
            if (status != QMediaPlayer::LoadedMedia || loaded_) {
              return;
            }
            loaded_ = true;
            // Pausing shows a frame without playing. The pipeline takes a seek only once the
            // pause has been handled, hence the posted seek.
            player_->pause();
            QTimer::singleShot(0, this, &PreviewPlayback::seekToStart);
            emit loaded(current_.generation, current_.sourcePath, player_->duration());
          });
  connect(player_.get(), &QMediaPlayer::positionChanged, this, [this](qint64 milliseconds) {
    // Resting on the start frame is being at the segment's start.
    const bool atStartFrame = milliseconds == startFramePosition() &&
                              player_->playbackState() != QMediaPlayer::PlayingState;
    emit positionChanged(current_.generation,
                         atStartFrame ? current_.startMilliseconds : milliseconds);
    stopAtSegmentEnd(milliseconds);
  });
  connect(player_.get(), &QMediaPlayer::playbackStateChanged, this,
          [this](QMediaPlayer::PlaybackState state) {
            emit playingChanged(current_.generation, state == QMediaPlayer::PlayingState);
          });
}

void PreviewPlayback::postOnce(bool &posted, void (PreviewPlayback::*work)()) {
  if (posted) {
    return;
  }
  posted = true;
  // A zero timer runs after the calls already queued, so a burst of them ends in one run.
  QTimer::singleShot(0, this, [this, &posted, work] {
    posted = false;
    (this->*work)();
  });
}

void PreviewPlayback::show(const PlaybackRequest &request) {
  wanted_ = request;
  postOnce(requestPosted_, &PreviewPlayback::carryOutRequest);
}

void PreviewPlayback::carryOutRequest() {
  const bool sameFile =
      player_ && wanted_.sourcePath == current_.sourcePath && wanted_.revision == current_.revision;
  current_ = wanted_;
  if (sameFile) {
    if (loaded_) {
      emit loaded(current_.generation, current_.sourcePath, player_->duration());
    }
    seekToStart();
    return;
  }
  if (!player_) {
    createPlayer();
  }
  loaded_ = false;
  waitingFrame_ = QVideoFrame();
  lastFrame_ = QVideoFrame();
  emit opening(current_.generation, current_.sourcePath);
  const QUrl source = QUrl::fromLocalFile(current_.sourcePath);
  // The player takes its own source again for nothing; a file made again under its path must be
  // let go of first to be read anew.
  if (player_->source() == source) {
    player_->setSource(QUrl());
  }
  player_->setSource(source);
}

void PreviewPlayback::seekToStart() {
  if (player_ && loaded_) {
    player_->setPosition(startFramePosition());
  }
}

qint64 PreviewPlayback::startFramePosition() const {
  // A seek shows the frame on screen at that moment, which may have begun before it: no frame
  // begins exactly at 1 s at 29.97 frames a second. The clip begins with the first frame at or
  // after the start, and that one is on screen half a frame later.
  const double framesPerSecond =
      player_->metaData().value(QMediaMetaData::VideoFrameRate).toDouble();
  const qint64 halfFrame = framesPerSecond > 0 ? qint64(500.0 / framesPerSecond) : 0;
  return current_.startMilliseconds + halfFrame;
}

void PreviewPlayback::togglePlayback() {
  if (!player_ || !loaded_) {
    return;
  }
  if (player_->playbackState() == QMediaPlayer::PlayingState) {
    player_->pause();
    return;
  }
  const qint64 position = player_->position();
  if (position < startFramePosition() ||
      (current_.endMilliseconds && position >= *current_.endMilliseconds)) {
    seekToStart();
  }
  player_->play();
}

void PreviewPlayback::seek(qint64 milliseconds) {
  if (player_ && loaded_) {
    player_->setPosition(milliseconds);
  }
}

void PreviewPlayback::setPictureSize(QSize size) {
  if (size == pictureSize_) {
    return;
  }
  pictureSize_ = size;
  // The picture is made for the view's size; a new size needs it made again.
  if (lastFrame_.isValid() && !waitingFrame_.isValid()) {
    waitingFrame_ = lastFrame_;
    postOnce(picturePosted_, &PreviewPlayback::makePicture);
  }
}

void PreviewPlayback::takeFrame(const QVideoFrame &frame) {
  // An invalid frame arrives when the player stops; the last picture stays.
  if (!frame.isValid()) {
    return;
  }
  // The player reports its position only now and then, so by the report past the segment's end a
  // few frames beyond it would already be on screen; the frame's own time stops it at the first.
  if (current_.endMilliseconds && frame.startTime() >= 0 &&
      frame.startTime() >= *current_.endMilliseconds * 1000 &&
      player_->playbackState() == QMediaPlayer::PlayingState) {
    returnToSegmentStart();
    return;
  }
  waitingFrame_ = frame;
  lastFrame_ = frame;
  postOnce(picturePosted_, &PreviewPlayback::makePicture);
}

void PreviewPlayback::makePicture() {
  const QVideoFrame frame = std::exchange(waitingFrame_, QVideoFrame());
  if (!frame.isValid()) {
    return;
  }
  QImage picture = frame.toImage();
  if (!picture.isNull() && !pictureSize_.isEmpty()) {
    picture = picture.scaled(picture.size().scaled(pictureSize_, Qt::KeepAspectRatio),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  emit pictureReady(current_.generation, picture);
}

void PreviewPlayback::stopAtSegmentEnd(qint64 milliseconds) {
  if (current_.endMilliseconds && milliseconds >= *current_.endMilliseconds &&
      player_->playbackState() == QMediaPlayer::PlayingState) {
    returnToSegmentStart();
  }
}

void PreviewPlayback::returnToSegmentStart() {
  // Back to the segment's start, ready to be played again.
  player_->pause();
  seekToStart();
}
