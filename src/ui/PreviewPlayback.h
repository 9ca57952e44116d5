#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVideoFrame>

#include <memory>
#include <optional>

class QAudioOutput;
class QMediaPlayer;
class QThread;
class QVideoSink;

// What a preview asks its playback to show. `generation` grows with every item shown, so that
// reports about an earlier item can be told from those about the current one.
struct PlaybackRequest {
  quint64 generation = 0;
  QString sourcePath;
  qint64 startMilliseconds = 0;
  std::optional<qint64> endMilliseconds;
  // What the file at `sourcePath` holds now (see PreviewItem); another revision is opened anew.
  QString revision;
};

// The media player of one preview, living from its construction on the thread
// `previewPlaybackThread()` gives: opening files, seeking, decoding and turning frames into
// pictures of the wanted size all happen there, so that a slow media framework never holds up the
// window. It is deleted with deleteLater, or by endPreviewPlayback. Its functions are called
// through queued calls; its signals reach the preview queued. Requests that arrive in a burst
// (clips switched quickly, step buttons pressed while the machine is busy) are merged: only the
// newest is carried out, and while a picture is made only the newest frame waits.
class PreviewPlayback : public QObject {
  Q_OBJECT

public:
  PreviewPlayback();
  ~PreviewPlayback() override;

  void show(const PlaybackRequest &request);
  void togglePlayback();
  void seek(qint64 milliseconds);
  void setPictureSize(QSize size);

signals:
  // The file of the item `generation` is being opened.
  void opening(quint64 generation, const QString &sourcePath);
  // The file of the item `generation` is open: its length is known and it can be played.
  void loaded(quint64 generation, const QString &sourcePath, qint64 durationMilliseconds);
  void positionChanged(quint64 generation, qint64 milliseconds);
  void playingChanged(quint64 generation, bool playing);
  void pictureReady(quint64 generation, const QImage &picture);

private:
  void createPlayer();
  void carryOutRequest();
  void seekToStart();
  void takeFrame(const QVideoFrame &frame);
  void makePicture();
  void stopAtSegmentEnd(qint64 milliseconds);
  void returnToSegmentStart();
  // Where the player shows the segment's first frame.
  qint64 startFramePosition() const;
  void postOnce(bool &posted, void (PreviewPlayback::*work)());

  std::unique_ptr<QAudioOutput> audio_;
  std::unique_ptr<QMediaPlayer> player_;
  std::unique_ptr<QVideoSink> sink_;
  PlaybackRequest wanted_;
  PlaybackRequest current_;
  bool requestPosted_ = false;
  bool loaded_ = false;
  QSize pictureSize_;
  QVideoFrame waitingFrame_;
  QVideoFrame lastFrame_;
  bool picturePosted_ = false;
};

// The one thread all preview players live on; it ends when the application object goes away.
QThread *previewPlaybackThread();

// Destroys every playback still living, on the playback thread while that thread still handles
// events, and then ends the thread; a preview that outlives it shows nothing more. Called on the
// window's thread: it runs when the application object goes away, and a later preview starts the
// thread anew.
void endPreviewPlayback();
