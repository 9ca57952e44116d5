/*
 * Renders a 30 s clip with ffmpeg that shows a face only from 12 to 22 s and asks
 * initialSegmentStart where an 8 s segment should begin. The recording context collects the
 * progress texts and messages of that call, so the test checks both the returned start and what is
 * reported about it.
 */
#include "pipeline/SegmentWindow.h"

#include "support/RecordingJobContext.h"
#include "support/TestMedia.h"
#include "tools/NumberFormat.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(BestSegmentEndToEnd, StartsTheSegmentWhereTheFaceIsOnScreen) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("Besuch 30 s.mp4"));
  // A test pattern for 30 s, the astronaut over it from 12 to 22 s; low resolution and frame rate.
  TestMedia::runFFmpeg(
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
       QStringLiteral("testsrc2=size=320x240:rate=4:duration=30"), QStringLiteral("-loop"),
       QStringLiteral("1"), QStringLiteral("-framerate"), QStringLiteral("4"), QStringLiteral("-i"),
       TestMedia::astronautPhotoPath(), QStringLiteral("-filter_complex"),
       QStringLiteral("[1:v]scale=240:240[face];[0:v][face]overlay=40:0:shortest=1:"
                      "enable='between(t,12,22)'"),
       QStringLiteral("-t"), QStringLiteral("30"), QStringLiteral("-c:v"),
       QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});

  VideoFile video;
  video.path = path;
  video.duration = 30;
  video.width = 320;
  video.height = 240;
  RenderSettings settings;
  settings.bestSegmentDetectionEnabled = true;
  settings.segmentLength = 8;

  RecordingJobContext context;
  const double start = initialSegmentStart(context, video, 8, settings, 1, 3);
  // An 8 s segment lies wholly within the stretch with the face when it starts between 12 and 22 -
  // 8 = 14 s.
  EXPECT_GE(start, 12);
  EXPECT_LE(start, 14);
  EXPECT_EQ(context.progressTexts().value(0), QStringLiteral("Bestes Segment 1 von 3"));
  const QStringList messages = context.messages();
  ASSERT_EQ(messages.size(), 2) << messages.join('\n').toStdString();
  EXPECT_EQ(messages[0],
            QStringLiteral("Bestes Segment: analysiere Augen/Gesicht in Besuch 30 s.mp4"));
  // At two samples a second, 8 s with both ends counted give 8 / 0.5 + 1 = 17 frames. Only the
  // beginning is compared, so the message may go on after it.
  EXPECT_TRUE(messages[1].startsWith(QStringLiteral("Bestes Segment Clip 1: Start ") +
                                     germanSeconds(start) + QStringLiteral(", gute Frames 17/17")))
      << messages[1].toStdString();
}
