/*
 * Renders real films from two generated clips and checks the burnt-in captions twice over, in the
 * log messages and in the pixels of the finished film. The fixture prepares sources and settings,
 * each test picks mode or position and runs a job, and brightArea measures where the text landed.
 * Re-rendering builds on the project returned by the preceding job, so the runs of the first test
 * depend on their order.
 */
#include "render/JobEntry.h"

#include "support/RecordingJobContext.h"
#include "support/TestApplication.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QImage>
#include <QRect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Two plain grey sources, so that every bright pixel of a frame belongs to the caption.
class CaptionRenderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ensureCoreApplication();
    input = root.filePath(QStringLiteral("Videos"));
    QDir().mkpath(input);
    // The names carry the dates that the captions are expected to show, 12 March 2019 and 1
    // January 2020.
    for (const QString &name :
         {QStringLiteral("IMG_20190312_180455.mp4"), QStringLiteral("VID-20200101-WA0001.mp4")}) {
      TestMedia::runFFmpeg({"-f", "lavfi", "-i", "color=c=0x404040:size=320x180:rate=15:duration=2",
                            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                            input + QLatin1Char('/') + name});
    }
    output = root.filePath(QStringLiteral("Film.mp4"));
    settings.inputFolder = input;
    settings.outputFile = output;
    settings.videoEncoder = VideoEncoder::x264;
    settings.outputFormat = OutputFormat::keepOriginal;
    // Sorting by date makes the 2019 file clip 1, which the numbered messages rely on.
    settings.sortMode = SortMode::captureDateAscending;
    // One second per clip without transitions puts clip 1 at 0 to 1 s and clip 2 at 1 to 2 s, so
    // 0.5 and 1.5 fall in the middle of each.
    settings.segmentLength = 1;
    settings.targetClipLength = 1;
    settings.transitionLength = 0;
    settings.fps = 15;
    settings.captionMode = CaptionMode::date;
    settings.captionHeightRatio = 0.1;
  }

  // The smallest rectangle holding every bright pixel of the film's frame at `seconds`.
  QRect brightArea(double seconds) const {
    const QString still = root.filePath(QStringLiteral("still.png"));
    TestMedia::runFFmpeg({"-ss", QString::number(seconds), "-i", output, "-frames:v", "1", still});
    const QImage frame = QImage(still).convertToFormat(QImage::Format_Grayscale8);
    // Starts out null; uniting a null rectangle with a pixel gives that pixel, so a frame without
    // bright pixels returns an empty area.
    QRect area;
    for (int y = 0; y < frame.height(); ++y) {
      const uchar *line = frame.constScanLine(y);
      for (int x = 0; x < frame.width(); ++x) {
        // The sources are grey 0x40, which is 64, far below this limit even after lossy encoding.
        if (line[x] > 180) {
          area |= QRect(x, y, 1, 1);
        }
      }
    }
    return area;
  }

  QTemporaryDir root;
  QString input;
  QString output;
  RenderSettings settings;
};

} // namespace

TEST_F(CaptionRenderTest, EveryClipShowsItsDateAtTheChosenPlaceAndOnlyThere) {
  settings.captionPosition = CaptionPosition::topLeft;
  RecordingJobContext context;
  const RenderOutcome first = runJob(context, {JobKind::freshRender, settings, std::nullopt});
  EXPECT_TRUE(context.messages().contains(QStringLiteral("Beschriftung Clip 1: 12. März 2019")));
  EXPECT_TRUE(context.messages().contains(QStringLiteral("Beschriftung Clip 2: 1. Januar 2020")));

  // Letters 18 pixels high, 8 pixels from the edges of the 320 x 180 frame.
  for (const double seconds : {0.5, 1.5}) {
    SCOPED_TRACE(seconds);
    // The height ratio 0.1 of 180 rows gives the 18 pixels; 8 + 18 = 26, and the limit of 34
    // leaves some slack.
    const QRect text = brightArea(seconds);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_GE(text.left(), 6);
    EXPECT_LE(text.left(), 12);
    EXPECT_GE(text.top(), 6);
    EXPECT_LE(text.bottom(), 34);
    EXPECT_GT(text.width(), 60) << "a whole date, not a speck";
    EXPECT_LT(text.right(), 240);
  }

  // Moving the caption renders the clips again; they then show it at the bottom, centred.
  settings.captionPosition = CaptionPosition::bottomCenter;
  RecordingJobContext moved;
  const RenderOutcome second = runJob(moved, {JobKind::rerender, settings, first.project});
  // A single cached clip here would still carry the caption at its old place.
  EXPECT_TRUE(moved.messages().filter(QStringLiteral("Cache verwendet")).isEmpty());
  for (const double seconds : {0.5, 1.5}) {
    SCOPED_TRACE(seconds);
    const QRect text = brightArea(seconds);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_NEAR(text.center().x(), 160, 4);
    // In numbers, the text has to lie within rows 142 to 174, with its last row at 166 or below.
    EXPECT_GE(text.top(), 180 - 8 - 30);
    EXPECT_LE(text.bottom(), 180 - 6);
    EXPECT_GE(text.bottom(), 180 - 14);
  }

  // Unchanged captions, unchanged clips.
  RecordingJobContext unchanged;
  runJob(unchanged, {JobKind::rerender, settings, second.project});
  EXPECT_EQ(unchanged.messages().filter(QStringLiteral("Cache verwendet")).size(), 2);
}

TEST_F(CaptionRenderTest, AClipWithNothingToShowIsRenderedWithoutCaptionAndLogged) {
  settings.captionMode = CaptionMode::age;
  RecordingJobContext context;
  runJob(context, {JobKind::freshRender, settings, std::nullopt});
  // Comparing the whole list also fixes the order and rules out a third message of this kind.
  EXPECT_EQ(
      context.messages().filter(QStringLiteral("Keine Beschriftung für Clip")),
      (QStringList{QStringLiteral("Keine Beschriftung für Clip 1 (IMG_20190312_180455.mp4): kein "
                                  "Geburtsdatum eingestellt und kein Alter im Dateinamen."),
                   QStringLiteral("Keine Beschriftung für Clip 2 (VID-20200101-WA0001.mp4): kein "
                                  "Geburtsdatum eingestellt und kein Alter im Dateinamen.")}));
  EXPECT_TRUE(brightArea(0.5).isEmpty());
}
