#include "WidgetTestEnvironment.h"

#include "ReviewFixtures.h"

#include "ui/ClipListModel.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

using namespace ReviewFixtures;

// Generous: the waits end at the event.
constexpr int eventTimeoutMilliseconds = 30000;

struct RecordedMaking {
  std::mutex mutex;
  std::vector<ThumbnailSpot> spots;
  std::atomic<QThread *> thread = nullptr;
};

TEST(ClipThumbnails, AreMadeOffTheWindowsThreadOncePerSpotAndThenShownInTheirRow) {
  RecordedMaking making;
  ClipListModel model([&making](const ThumbnailSpot &spot, QSize size) {
    making.thread = QThread::currentThread();
    const std::lock_guard lock(making.mutex);
    making.spots.push_back(spot);
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::red);
    return picture;
  });
  std::vector<MiravelProjectClip> clips = {clip("a.mp4", 1), clip("b.mp4", 2)};
  clips[0].segmentStart = 4;
  clips[0].segmentLength = 2;
  model.setClips(clips);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

  EXPECT_FALSE(model.data(model.index(0), Qt::DecorationRole).isValid())
      << "asking never waits for the picture";
  EXPECT_FALSE(model.data(model.index(0), Qt::DecorationRole).isValid());
  ASSERT_TRUE(changed.count() > 0 || changed.wait(eventTimeoutMilliseconds));
  EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 0);
  EXPECT_EQ(changed.first().at(2).value<QList<int>>(), QList<int>{Qt::DecorationRole});

  const QImage shown = model.data(model.index(0), Qt::DecorationRole).value<QImage>();
  EXPECT_EQ(shown.size(), clipThumbnailSize);
  EXPECT_NE(making.thread.load(), QThread::currentThread());
  const std::lock_guard lock(making.mutex);
  ASSERT_EQ(making.spots.size(), 1u) << "asked twice, made once";
  EXPECT_EQ(making.spots.front().path, clips[0].sourcePath);
  EXPECT_DOUBLE_EQ(making.spots.front().seconds, 5) << "the middle of the segment";
}

} // namespace

namespace {

// The list shows what the film shows: a clip's made file (its face followed and cropped) while the
// re-render would keep it, from its first frame; its source's segment once an edit makes it stale.
// A clip made again under its path is a new picture, not the one kept.
TEST(ClipThumbnails, ShowTheMadeClipWhileTheReRenderWouldKeepItAndItsSourceOnceEdited) {
  QTemporaryDir cache;
  const QString madeFile = cache.filePath(QStringLiteral("clip_0001.mp4"));
  QFile file(madeFile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  MiravelProjectClip made = clip("a.mp4", 1);
  made.segmentStart = 4;
  made.segmentLength = 2;
  made.normalizedClipPath = madeFile;
  made.madeFrom = MadeClipRecord{};
  made.madeFrom->clipFile.sizeBytes = 10;

  const ThumbnailSpot shown = thumbnailSpot(made);
  EXPECT_EQ(shown.path, madeFile);
  EXPECT_DOUBLE_EQ(shown.seconds, 0);

  MiravelProjectClip remade = made;
  remade.madeFrom->clipFile.sizeBytes = 11;
  EXPECT_NE(thumbnailSpot(remade), shown) << "the same path made again";

  MiravelProjectClip edited = made;
  edited.needsRender = true;
  EXPECT_EQ(thumbnailSpot(edited).path, made.sourcePath);
  EXPECT_DOUBLE_EQ(thumbnailSpot(edited).seconds, 5) << "the middle of the segment";
}

} // namespace
