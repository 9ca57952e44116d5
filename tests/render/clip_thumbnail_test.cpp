/*
 * Checks that a thumbnail keeps the picture's proportions inside the requested box and that
 * unusable paths give a null image.
 */
#include "render/ClipThumbnail.h"

#include "support/TestMedia.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ClipThumbnail, IsAFrameFittedIntoTheSizeAndNoneForAnUnreadableFile) {
  QTemporaryDir folder;
  const QString video = TestMedia::makeVideo(folder.filePath("a.mp4"), 2, 160, 120, 10);
  const QImage thumbnail = clipThumbnail(video, 1.0, QSize(64, 36));
  // Height is the tighter limit: 36 / 120 = 0.3, and 160 × 0.3 = 48.
  EXPECT_EQ(thumbnail.size(), QSize(48, 36));

  const QString broken = folder.filePath("kaputt.mp4");
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("kein Video");
  file.close();
  EXPECT_TRUE(clipThumbnail(broken, 1.0, QSize(64, 36)).isNull());
  EXPECT_TRUE(clipThumbnail(folder.filePath("fehlt.mp4"), 1.0, QSize(64, 36)).isNull());
}
