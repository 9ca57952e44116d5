/*
 * Checks the size at which a clip is stabilised and how a face crop follows it there.
 * stabilizationWorkingSize takes the upright source size and scales it down until the visible
 * part, the whole frame or the crop, fits the target, but never enlarges it. segmentScaleFilter
 * turns the result into a filter, and faceCropInSegment moves the crop from source pixels into
 * those of the scaled segment.
 */
#include "pipeline/StabilizationWorkingSize.h"

#include <gtest/gtest.h>

namespace {

VideoFile probedVideo(VideoDimensions stored, std::int64_t rotationDegrees = 0,
                      std::int64_t sarNumerator = 1, std::int64_t sarDenominator = 1) {
  VideoFile video;
  video.width = stored.width;
  video.height = stored.height;
  VideoStreamFacts picture;
  picture.storedSize = stored;
  picture.rotationDegrees = rotationDegrees;
  picture.sampleAspectNumerator = sarNumerator;
  picture.sampleAspectDenominator = sarDenominator;
  video.facts = MediaFacts{};
  video.facts->video = picture;
  return video;
}

// Leaves the facts unset, so only the recorded width and height are available.
VideoFile unprobedVideo(VideoDimensions stored) {
  VideoFile video;
  video.width = stored.width;
  video.height = stored.height;
  return video;
}

// The last value is the same for each crop, so inputs and expectations differ only in their
// rectangles.
FaceCrop cropOf(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  return FaceCrop{x, y, width, height, 0.3};
}

} // namespace

TEST(StabilizationWorkingSizeTest, LargerSourcesAreScaledToWhatTheClipShows) {
  struct Case {
    const char *name;
    VideoFile video;
    std::optional<FaceCrop> crop;
    VideoDimensions target;
    VideoDimensions source;
    VideoDimensions segment;
  };
  const VideoDimensions fullHd{1920, 1080};
  // The factor comes from what is shown and is applied to the whole source. A 2560 x 1440 crop
  // needs 0.75 to fit 1920 x 1080, so 3840 x 2160 becomes 2880 x 1620. Sides end up even: 1080 *
  // 1080 / 1920 = 607.5 gives 608. Anamorphic sources keep their pixel shape, so 1024 x 576 as
  // shown is scaled by 0.625 and the stored width of 720 becomes 450.
  const Case cases[] = {
      {"4K into Full HD",
       probedVideo({3840, 2160}),
       std::nullopt,
       fullHd,
       {3840, 2160},
       {1920, 1080}},
      // Decoded upright (1080 x 1920 after the turn), the frame's height decides.
      {"portrait phone clip stored on its side",
       probedVideo({1920, 1080}, -90),
       std::nullopt,
       fullHd,
       {1080, 1920},
       {608, 1080}},
      {"a half turn keeps the sides",
       probedVideo({3840, 2160}, 180),
       std::nullopt,
       fullHd,
       {3840, 2160},
       {1920, 1080}},
      {"a smaller source keeps its size",
       probedVideo({1280, 720}),
       std::nullopt,
       fullHd,
       {1280, 720},
       {1280, 720}},
      {"a source of the target's size keeps it",
       probedVideo({1920, 1080}),
       std::nullopt,
       fullHd,
       {1920, 1080},
       {1920, 1080}},
      // The crop is enlarged to the target later; scaling the frame first would lose detail.
      {"a small face crop keeps the source's size",
       probedVideo({3840, 2160}),
       cropOf(1200, 600, 1280, 720),
       fullHd,
       {3840, 2160},
       {3840, 2160}},
      {"a large face crop is fitted",
       probedVideo({3840, 2160}),
       cropOf(400, 200, 2560, 1440),
       fullHd,
       {3840, 2160},
       {2880, 1620}},
      // 720 x 576 at 64:45 shows 1024 x 576.
      {"anamorphic pixels are fitted as shown",
       probedVideo({720, 576}, 0, 64, 45),
       std::nullopt,
       {640, 360},
       {720, 576},
       {450, 360}},
      {"a video from a project file keeps its recorded size",
       unprobedVideo({3840, 2160}),
       std::nullopt,
       fullHd,
       {3840, 2160},
       {1920, 1080}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const StabilizationWorkingSize size = stabilizationWorkingSize(c.video, c.crop, c.target);
    EXPECT_EQ(size.sourceSize, c.source);
    EXPECT_EQ(size.segmentSize, c.segment);
    // Equal sizes must yield no filter at all, not a scale to the same size.
    EXPECT_EQ(segmentScaleFilter(size),
              c.segment == c.source
                  ? std::nullopt
                  : std::optional<QString>(
                        QStringLiteral("scale=%1:%2").arg(c.segment.width).arg(c.segment.height)));
  }
}

TEST(StabilizationWorkingSizeTest, TheFaceCropIsMovedIntoTheSegmentsPixels) {
  struct Case {
    const char *name;
    StabilizationWorkingSize size;
    FaceCrop crop;
    FaceCrop expected;
  };
  // An unscaled segment leaves even odd values untouched. Otherwise positions drop to an even
  // number, as 401 * 0.75 = 300.75 gives 300, while sides may go up, as 2559 / 2 = 1279.5 gives
  // 1280.
  const Case cases[] = {
      {"unscaled",
       {{1280, 720}, {1280, 720}},
       cropOf(101, 51, 640, 360),
       cropOf(101, 51, 640, 360)},
      {"three quarters",
       {{3840, 2160}, {2880, 1620}},
       cropOf(401, 201, 2560, 1440),
       cropOf(300, 150, 1920, 1080)},
      {"odd positions and sides come out even",
       {{3840, 2160}, {1920, 1080}},
       cropOf(1281, 721, 2559, 1439),
       cropOf(640, 360, 1280, 720)},
      {"at the right and lower edges",
       {{1080, 1920}, {608, 1080}},
       cropOf(1, 1441, 1079, 479),
       cropOf(0, 810, 608, 270)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const FaceCrop scaled = faceCropInSegment(c.crop, c.size);
    EXPECT_EQ(scaled, c.expected);
    // Since a side can be rounded up, the crop could end past the segment, and ffmpeg cannot cut
    // outside the picture. The last case fits exactly: 810 + 270 = 1080.
    EXPECT_LE(scaled.x + scaled.width, c.size.segmentSize.width);
    EXPECT_LE(scaled.y + scaled.height, c.size.segmentSize.height);
  }
}
