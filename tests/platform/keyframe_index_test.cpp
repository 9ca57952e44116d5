#include "platform/KeyframeIndex.h"

#include "support/TestMedia.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The key frames come from the container's index: a key frame every second of a video with
// B-frames, and none for a file that is no video.
TEST(KeyframeIndex, ListsTheIndexedKeyframesAndNoneForAFileThatIsNoVideo) {
  QTemporaryDir folder;
  const QString video = folder.filePath(QStringLiteral("video.mp4"));
  TestMedia::runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc2=size=64x48:rate=10:duration=3"),
                        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                        QStringLiteral("10"), QStringLiteral("-bf"), QStringLiteral("2"), video});
  const std::vector<double> times = indexedKeyframeTimes(video);
  ASSERT_EQ(times.size(), 3u);
  for (std::size_t second = 0; second < times.size(); ++second) {
    EXPECT_NEAR(times[second] - times.front(), double(second), 1e-6);
  }

  const QString text = folder.filePath(QStringLiteral("notes.mp4"));
  QFile file(text);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("no video in here");
  file.close();
  EXPECT_TRUE(indexedKeyframeTimes(text).empty());
  EXPECT_TRUE(indexedKeyframeTimes(folder.filePath(QStringLiteral("missing.mp4"))).empty());
}
