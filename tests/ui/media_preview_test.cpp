#include "WidgetTestEnvironment.h"

#include "support/TestMedia.h"
#include "ui/MediaPreview.h"
#include "ui/PreviewPlayback.h"
#include "ui/VideoFrameView.h"

#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <vector>

namespace {

// Generous: the media framework may be slow on a loaded machine; the waits end at the event.
constexpr int eventTimeoutMilliseconds = 60000;

class MediaPreviewTest : public ::testing::Test {
protected:
  QString video(const QString &name) {
    return TestMedia::makeVideo(folder_.filePath(name), 2, 160, 90, 10);
  }

  QTemporaryDir folder_;
};

TEST_F(MediaPreviewTest, ShowsTheSegmentStartAndPlayingStopsAtTheSegmentEnd) {
  MediaPreview preview(6);
  preview.resize(320, 240);
  preview.show();
  QSignalSpy loaded(&preview, &MediaPreview::sourceLoaded);
  QSignalSpy picture(preview.frameView(), &VideoFrameView::pictureShown);
  QSignalSpy playing(&preview, &MediaPreview::playingChanged);
  const QString source = video(QStringLiteral("a.mp4"));
  preview.present({QUuid::createUuid(), source, 0.5, 1.2, 2});

  ASSERT_TRUE(loaded.count() == 1 || loaded.wait(eventTimeoutMilliseconds));
  EXPECT_EQ(loaded.first().at(0).toString(), source);
  ASSERT_TRUE(picture.count() > 0 || picture.wait(eventTimeoutMilliseconds));
  EXPECT_TRUE(preview.frameView()->hasPicture());
  EXPECT_EQ(preview.positionSlider()->value(), 500);

  preview.playButton()->click();
  while (playing.count() < 2 && playing.wait(eventTimeoutMilliseconds)) {
  }
  ASSERT_EQ(playing.count(), 2);
  EXPECT_TRUE(playing.at(0).at(0).toBool());
  EXPECT_FALSE(playing.at(1).at(0).toBool()) << "stopped by itself at the segment's end";
  EXPECT_TRUE(QTest::qWaitFor([&] { return preview.positionSlider()->value() == 500; },
                              eventTimeoutMilliseconds))
      << "back at the segment's start, not at " << preview.positionSlider()->value();
  EXPECT_FALSE(preview.isPlaying());
}

// Clips switched in a burst (a busy machine replays queued clicks at once) open one file, the
// last; the frames are decoded and made into pictures away from the window's thread.
TEST_F(MediaPreviewTest, ABurstOfRequestsOpensOnlyTheLastFileOffTheWindowsThread) {
  const QString first = video(QStringLiteral("erste.mp4"));
  const QString last = video(QStringLiteral("letzte.mp4"));
  auto *playback = new PreviewPlayback;
  playback->moveToThread(previewPlaybackThread());
  const auto takeDown = qScopeGuard([playback] { playback->deleteLater(); });
  // Reports are collected on this thread; only where a picture was made is noted on the spot.
  QObject receiver;
  std::vector<std::pair<quint64, QString>> opening;
  std::vector<std::pair<quint64, QString>> opened;
  std::vector<QImage> pictures;
  std::atomic<QThread *> pictureThread = nullptr;
  QObject::connect(playback, &PreviewPlayback::opening, &receiver,
                   [&opening](quint64 generation, const QString &path) {
                     opening.emplace_back(generation, path);
                   });
  QObject::connect(playback, &PreviewPlayback::loaded, &receiver,
                   [&opened](quint64 generation, const QString &path, qint64) {
                     opened.emplace_back(generation, path);
                   });
  QObject::connect(playback, &PreviewPlayback::pictureReady, &receiver,
                   [&pictures](quint64, const QImage &picture) { pictures.push_back(picture); });
  QObject::connect(
      playback, &PreviewPlayback::pictureReady, playback,
      [&pictureThread] { pictureThread = QThread::currentThread(); }, Qt::DirectConnection);

  QMetaObject::invokeMethod(playback, [playback, first, last] {
    playback->setPictureSize(QSize(80, 80));
    quint64 generation = 0;
    for (const QString &path : {first, last, first, last}) {
      playback->show({++generation, path, 1000, std::nullopt});
    }
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, eventTimeoutMilliseconds));
  // Asking again for the open file answers at once; any other open would have come before.
  QMetaObject::invokeMethod(playback, [playback, last] {
    playback->show({5, last, 1000, std::nullopt});
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() >= 2; }, eventTimeoutMilliseconds));
  using Reports = std::vector<std::pair<quint64, QString>>;
  EXPECT_EQ(opening, (Reports{{4, last}}));
  EXPECT_EQ(opened, (Reports{{4, last}, {5, last}}));

  ASSERT_TRUE(QTest::qWaitFor([&] { return !pictures.empty(); }, eventTimeoutMilliseconds));
  EXPECT_EQ(pictureThread.load(), previewPlaybackThread());
  EXPECT_NE(pictureThread.load(), QThread::currentThread());
  EXPECT_EQ(pictures.back().size(), QSize(80, 45)) << "made for the view's size";
}

} // namespace
