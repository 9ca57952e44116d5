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

#include <algorithm>
#include <atomic>
#include <cmath>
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
  preview.present({QUuid::createUuid(), source, 0.5, 1.2, 2, QString()});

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
      playback->show({++generation, path, 1000, std::nullopt, QString()});
    }
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, eventTimeoutMilliseconds));
  // Asking again for the open file answers at once; any other open would have come before.
  QMetaObject::invokeMethod(playback, [playback, last] {
    playback->show({5, last, 1000, std::nullopt, QString()});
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

// Each frame's grey level tells its number, so the test can see which frames the preview shows.
constexpr int greyPerFrame = 4;

int frameNumberOf(const QImage &picture) {
  const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
  return int(std::lround(centre.lightness() / double(greyPerFrame)));
}

// The review shows a clip's segment: its first picture is the frame the clip begins with (the
// one nearest the segment's start, also where no frame lies exactly on it, as at 29.97 frames a
// second), and playing shows no frame at or past the segment's end.
class SegmentFramesTest : public MediaPreviewTest, public ::testing::WithParamInterface<QString> {};

TEST_P(SegmentFramesTest, ShowsExactlyTheFramesOfTheSegment) {
  const QString source = folder_.filePath(QStringLiteral("nummeriert.mp4"));
  TestMedia::runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("color=c=black:s=64x36:r=%2:d=2,format=gray,"
                                       "geq=lum='N*%1':cb=128:cr=128,format=yuv420p")
                            .arg(greyPerFrame)
                            .arg(GetParam()),
                        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-qp"),
                        QStringLiteral("0"), QStringLiteral("-g"), QStringLiteral("15"), source});
  auto *playback = new PreviewPlayback;
  const auto takeDown = qScopeGuard([playback] { playback->deleteLater(); });
  QObject receiver;
  std::vector<int> shown;
  bool playedAndStopped = false;
  int playingReports = 0;
  QObject::connect(
      playback, &PreviewPlayback::pictureReady, &receiver,
      [&shown](quint64, const QImage &picture) { shown.push_back(frameNumberOf(picture)); });
  QObject::connect(playback, &PreviewPlayback::playingChanged, &receiver,
                   [&](quint64, bool playing) {
                     ++playingReports;
                     playedAndStopped = playingReports >= 2 && !playing;
                   });
  // The segment from 1 s to 1.5 s: frames 30 to 44.
  QMetaObject::invokeMethod(playback, [playback, source] {
    playback->show({1, source, 1000, qint64(1500), QString()});
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty(); }, eventTimeoutMilliseconds));
  EXPECT_EQ(shown.front(), 30) << "the first picture is the frame at the segment's start";

  shown.clear();
  QMetaObject::invokeMethod(playback, [playback] { playback->togglePlayback(); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return playedAndStopped; }, eventTimeoutMilliseconds));
  ASSERT_FALSE(shown.empty());
  const int latest = *std::max_element(shown.begin(), shown.end());
  EXPECT_LE(latest, 44) << "a frame past the segment's end was shown";
  EXPECT_GE(latest, 40) << "playing stopped well before the segment's end";
}

INSTANTIATE_TEST_SUITE_P(FrameRates, SegmentFramesTest,
                         ::testing::Values(QStringLiteral("30"), QStringLiteral("30000/1001")),
                         [](const auto &info) {
                           return info.index == 0 ? "Whole" : "NtscFraction";
                         });

} // namespace
