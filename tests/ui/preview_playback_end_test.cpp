#include "WidgetTestEnvironment.h"

#include "support/TestMedia.h"
#include "ui/MediaPreview.h"
#include "ui/PreviewPlayback.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Generous: the media framework may be slow on a loaded machine; the waits end at the event.
constexpr int eventTimeoutMilliseconds = 60000;

// Whether this process holds the file at `path` open, as a player does while it reads it. A file
// replaced while open is still listed under its old path.
bool heldOpen(const QString &path) {
  const QString wanted = QFileInfo(path).absoluteFilePath();
  const QDir descriptors(QStringLiteral("/proc/self/fd"));
  for (const QString &name : descriptors.entryList(QDir::AllEntries | QDir::System)) {
    if (QFile::symLinkTarget(descriptors.filePath(name)).startsWith(wanted)) {
      return true;
    }
  }
  return false;
}

// What the player is doing when the playback ends.
enum class Activity { resting, playing, reopeningAReplacedFile };

struct Ending {
  Activity activity;
  // The window was closed and deleted just before; else it is still open (closed but not yet
  // deleted, or held beyond the application object).
  bool previewClosed;
};

// When the application goes away, no player may outlive the playback's thread: the media
// framework's threads would go on reading the file while the process ends.
class PreviewPlaybackEndTest : public ::testing::TestWithParam<Ending> {
protected:
  QTemporaryDir folder_;
};

TEST_P(PreviewPlaybackEndTest, EndingThePlaybackTakesThePlayerDownWhateverItIsDoing) {
  const QString clip =
      TestMedia::makeVideo(folder_.filePath(QStringLiteral("Clip.mp4")), 2, 160, 90, 10);
  auto preview = std::make_unique<MediaPreview>(6);
  preview->resize(320, 240);
  preview->show();
  QSignalSpy loaded(preview.get(), &MediaPreview::sourceLoaded);
  preview->present({QUuid::createUuid(), clip, 0.2, 1.8, 2, QStringLiteral("1")});
  ASSERT_TRUE(loaded.count() == 1 || loaded.wait(eventTimeoutMilliseconds));
  ASSERT_TRUE(QTest::qWaitFor([&] { return heldOpen(clip); }, eventTimeoutMilliseconds))
      << "the loaded player reads its file";

  switch (GetParam().activity) {
  case Activity::resting:
    break;
  case Activity::playing: {
    QSignalSpy playing(preview.get(), &MediaPreview::playingChanged);
    preview->playButton()->click();
    ASSERT_TRUE(playing.count() > 0 || playing.wait(eventTimeoutMilliseconds));
    break;
  }
  case Activity::reopeningAReplacedFile:
    // An update makes the clip again under its path and the review shows the new one.
    TestMedia::makeVideo(clip, 1, 160, 90, 10);
    preview->present({QUuid::createUuid(), clip, 0, 0.8, 1, QStringLiteral("2")});
    break;
  }
  if (GetParam().previewClosed) {
    preview.reset();
  }

  endPreviewPlayback();
  EXPECT_FALSE(heldOpen(clip)) << "the player went with the playback's thread";
}

INSTANTIATE_TEST_SUITE_P(Endings, PreviewPlaybackEndTest,
                         ::testing::Values(Ending{Activity::resting, false},
                                           Ending{Activity::playing, false},
                                           Ending{Activity::reopeningAReplacedFile, false},
                                           Ending{Activity::playing, true},
                                           Ending{Activity::reopeningAReplacedFile, true}),
                         [](const auto &info) {
                           const char *activity = "";
                           switch (info.param.activity) {
                           case Activity::resting:
                             activity = "Resting";
                             break;
                           case Activity::playing:
                             activity = "Playing";
                             break;
                           case Activity::reopeningAReplacedFile:
                             activity = "ReopeningAReplacedFile";
                             break;
                           }
                           return std::string(activity) +
                                  (info.param.previewClosed ? "AfterClosing" : "StillOpen");
                         });

// A playback deleted just before the end goes while its thread still handles events, before the
// thread finishes, also when the thread is busy with the player's work at that moment.
TEST(PreviewPlaybackEnd, APlaybackDeletedJustBeforeTheEndGoesBeforeItsThreadFinishes) {
  QTemporaryDir folder;
  const QString clip =
      TestMedia::makeVideo(folder.filePath(QStringLiteral("Clip.mp4")), 2, 160, 90, 10);
  auto *playback = new PreviewPlayback;
  QObject receiver;
  bool loaded = false;
  QObject::connect(playback, &PreviewPlayback::loaded, &receiver, [&] { loaded = true; });
  QMetaObject::invokeMethod(playback, [playback, clip] {
    playback->show({1, clip, 500, std::nullopt, QString()});
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, eventTimeoutMilliseconds));

  // Both reports come on the playback thread.
  QMutex orderLock;
  std::vector<std::string> order;
  const auto note = [&](const std::string &what) {
    const QMutexLocker locker(&orderLock);
    order.push_back(what);
  };
  QObject::connect(
      playback, &QObject::destroyed, playback, [&] { note("playback"); }, Qt::DirectConnection);
  QObject::connect(
      previewPlaybackThread(), &QThread::finished, previewPlaybackThread(), [&] { note("thread"); },
      Qt::DirectConnection);
  // Seeks keep the thread at the player's work while the deletion and the end are asked for.
  for (qint64 milliseconds : {100, 900, 300, 1200}) {
    QMetaObject::invokeMethod(playback, [playback, milliseconds] { playback->seek(milliseconds); });
  }
  playback->deleteLater();
  endPreviewPlayback();
  EXPECT_EQ(order, (std::vector<std::string>{"playback", "thread"}));
}

// A preview that outlived the playback shows nothing more and goes quietly; one opened
// afterwards plays again.
TEST(PreviewPlaybackEnd, APreviewOpenedAfterTheEndPlays) {
  QTemporaryDir folder;
  const QString clip =
      TestMedia::makeVideo(folder.filePath(QStringLiteral("Clip.mp4")), 2, 160, 90, 10);
  auto outlived = std::make_unique<MediaPreview>(6);
  outlived->present({QUuid::createUuid(), clip, 0, std::nullopt, 2, QString()});
  endPreviewPlayback();
  outlived->present({QUuid::createUuid(), clip, 0.5, std::nullopt, 2, QString()});
  outlived.reset();

  MediaPreview later(6);
  QSignalSpy loaded(&later, &MediaPreview::sourceLoaded);
  later.present({QUuid::createUuid(), clip, 0, std::nullopt, 2, QString()});
  EXPECT_TRUE(loaded.count() == 1 || loaded.wait(eventTimeoutMilliseconds));
  EXPECT_TRUE(previewPlaybackThread()->isRunning());
}

} // namespace
