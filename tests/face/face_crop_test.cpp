/*
 * Checks how a crop rectangle is derived from detected faces: which moments of a segment are
 * sampled, which face wins, how medians are formed, and how the median face becomes a crop. Most
 * tests feed hand-made boxes, given as shares of the frame, so the results can be worked out on
 * paper. The detection test instead decodes a generated video and covers the three outcomes of no
 * face, an unreadable file and cancellation. The last test joins sampling range and medians by
 * cropping from faces measured earlier.
 */
#include "face/FaceCropAnalyzer.h"

#include "support/TestMedia.h"
#include "tools/VideoProcessingError.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace FaceCropAnalyzer;

namespace {

FaceObservation faceWithBox(double x, double y, double width, double height) {
  FaceObservation face;
  face.boundingBox = QRectF(x, y, width, height);
  return face;
}

// Positions count from the bottom of the frame: a box at y 0.8 is treated below as near the top
// and gives a crop starting at row 0.
DetectedFaceSample sample(double x, double y, double width, double height,
                          std::int64_t imageWidth = 1920, std::int64_t imageHeight = 1080) {
  return {QRectF(x, y, width, height), imageWidth, imageHeight};
}

} // namespace

TEST(FaceCropSampleTimes, SpreadsThreeToNineTimesOverTheMiddleOfTheSegment) {
  struct Case {
    double start, duration;
    std::size_t count;
    double first, last;
  };
  // The outer times lie 8 % of the duration inside each end, so 100 + 20 gives 100 + 1.6 and 120 -
  // 1.6. A zero duration still yields three distinct times, spread over 0.01 s.
  const std::vector<Case> cases{
      {100, 20, 9, 101.6, 118.4}, {0, 1, 3, 0.08, 0.92}, {0, 2.5, 3, 0.2, 2.3},
      {0, 5.9, 6, 0.472, 5.428},  {0, 60, 9, 4.8, 55.2}, {7, 0, 3, 7, 7.01},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " + " << c.duration);
    const std::vector<double> times = sampleTimes(c.start, c.duration);
    ASSERT_EQ(times.size(), c.count);
    EXPECT_NEAR(times.front(), c.first, 1.0 / 1200);
    EXPECT_NEAR(times.back(), c.last, 1.0 / 1200);
    for (std::size_t index = 0; index < times.size(); ++index) {
      // Times fall on a grid of 1/600 s. Rounding moves one time by at most 1/1200 s, and a gap
      // between two times by at most 1/600 s, hence the two tolerances.
      EXPECT_NEAR(times[index] * 600, std::round(times[index] * 600), 1e-6);
      if (index > 0) {
        EXPECT_NEAR(times[index] - times[index - 1], (c.last - c.first) / (c.count - 1), 1.0 / 600);
      }
    }
  }
}

TEST(FaceCropSelectFace, PrefersLargeCentredFacesAndKeepsTheEarlierOnATie) {
  // Area 0.04 at distance 0.3 scores 0.004; area 0.02 at distance 0.05 scores 0.014.
  const FaceObservation largeOffCentre = faceWithBox(0.7, 0.4, 0.2, 0.2);
  const FaceObservation smallCentred = faceWithBox(0.45, 0.45, 0.1, 0.2);
  const std::vector<FaceObservation> pair{largeOffCentre, smallCentred};
  // Comparing addresses shows that the result refers into the caller's vector, and it tells two
  // equal faces apart in the tie below.
  EXPECT_EQ(&selectFace(pair), &pair[1]);

  const std::vector<FaceObservation> mirrored{faceWithBox(0.4, 0.4, 0.2, 0.2),
                                              faceWithBox(0.4, 0.4, 0.2, 0.2)};
  EXPECT_EQ(&selectFace(mirrored), &mirrored[0]);
}

TEST(FaceCropMedian, TakesTheMiddleOrTheMeanOfTheTwoMiddleValues) {
  // The inputs are unsorted on purpose: 4, 1, 3, 2 has the middle values 2 and 3, so 2.5. An empty
  // list gives 0 rather than an error.
  const std::vector<std::pair<std::vector<double>, double>> cases{
      {{}, 0}, {{3}, 3}, {{5, 1, 3}, 3}, {{4, 1, 3, 2}, 2.5}, {{0.2, 0.2, 0.9}, 0.2}};
  for (const auto &[values, expected] : cases) {
    EXPECT_DOUBLE_EQ(median(values), expected);
  }
}

TEST(FaceCropFromMedianFace, MatchesTheWorkedExampleAndItsLimits) {
  struct Case {
    const char *name;
    std::vector<DetectedFaceSample> samples;
    VideoDimensions target;
    FaceCrop expected;
  };
  // In the first case the face is 0.18 * 1080 = 194.4 pixels high, so the crop is 194.4 / 0.28 =
  // 694.3 high and 1234.3 wide. Centred on x 960 it starts at 342.9. The expected pixel values are
  // rounded down to even numbers, which is why 607.5 becomes 606 in the limited cases.
  const std::vector<Case> cases{
      {"worked example",
       {sample(0.45, 0.40, 0.10, 0.18)},
       {1920, 1080},
       {342, 252, 1234, 694, 0.28}},
      {"face larger than the ratio allows",
       {sample(0.3, 0.3, 0.3, 0.4)},
       {1920, 1080},
       {0, 0, 1920, 1080, 0.4}},
      // Portrait frames, landscape target: the crop is as wide as the frame.
      {"limited by the width",
       {sample(0.4, 0.5, 0.2, 0.1, 1080, 1920)},
       {1920, 1080},
       {0, 602, 1080, 606, 192.0 / 607.5}},
      // Landscape frames, portrait target, big face: as high as the frame.
      {"limited by the height",
       {sample(0.45, 0.3, 0.1, 0.5)},
       {1080, 1920},
       {656, 0, 606, 1080, 0.5}},
      {"face at the left edge",
       {sample(0.0, 0.4, 0.1, 0.18)},
       {1920, 1080},
       {0, 252, 1234, 694, 0.28}},
      {"face near the top",
       {sample(0.45, 0.8, 0.1, 0.18)},
       {1920, 1080},
       {342, 0, 1234, 694, 0.28}},
      // The medians come from different frames: x from the first, width from the second.
      {"medians from different frames",
       {sample(0.45, 0.40, 0.05, 0.18), sample(0.10, 0.40, 0.10, 0.18),
        sample(0.50, 0.40, 0.20, 0.18)},
       {1920, 1080},
       {342, 252, 1234, 694, 0.28}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<FaceCrop> crop = cropFromMedianFace(c.samples, c.target, 0.28);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->x, c.expected.x);
    EXPECT_EQ(crop->y, c.expected.y);
    EXPECT_EQ(crop->width, c.expected.width);
    EXPECT_EQ(crop->height, c.expected.height);
    // The ratio comes from the unrounded crop height: 192 / 607.5 in the case limited by the
    // width, not 192 / 606.
    EXPECT_NEAR(crop->faceHeightRatio, c.expected.faceHeightRatio, 1e-9);
  }
}

TEST(FaceCropFromMedianFace, GivesNoCropForEmptyOrTinyMedianFaces) {
  const std::vector<std::pair<const char *, std::vector<DetectedFaceSample>>> cases{
      {"no samples", {}},
      {"zero width", {sample(0.4, 0.4, 0, 0.2)}},
      {"zero height", {sample(0.4, 0.4, 0.2, 0)}},
      // 4 / 1080 of the height is exactly 4 pixels: not enough.
      {"four pixels high", {sample(0.4, 0.4, 0.01, 4.0 / 1080)}},
  };
  for (const auto &[name, samples] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(cropFromMedianFace(samples, {1920, 1080}, 0.28));
  }
  // One pixel more than the rejected case above, which pins the limit between 4 and 5 pixels.
  EXPECT_TRUE(cropFromMedianFace({sample(0.4, 0.4, 0.01, 5.0 / 1080)}, {1920, 1080}, 0.28));
}

TEST(FaceCropDetect, FindsNoFaceInATestPatternAndFailsOnAMissingFile) {
  QTemporaryDir folder;
  const auto token = std::make_shared<CancellationToken>();
  JobScheduler scheduler(token);
  const QString pattern =
      TestMedia::makeVideo(folder.filePath(QStringLiteral("muster.mp4")), 2, 320, 240, 10);
  EXPECT_FALSE(detectCrop(scheduler, pattern, 0, 2, {1920, 1080}, 0.28, token));

  EXPECT_THROW(detectCrop(scheduler, folder.filePath(QStringLiteral("fehlt.mp4")), 0, 2,
                          {1920, 1080}, 0.28, token),
               MiravelError);

  // Cancelling has to come last, because the scheduler and the calls above share this token.
  token->cancel();
  try {
    detectCrop(scheduler, pattern, 0, 2, {1920, 1080}, 0.28, token);
    ADD_FAILURE() << "no error";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error.kind(), VideoProcessingError::Kind::cancelled);
  }
}

TEST(FaceCropFromMeasuredFaces, TakesTheFacesInTheSampledPartOfTheSegment) {
  const auto timed = [](double time, double x) {
    return TimedFace{time, sample(x, 0.4, 0.1, 0.2)};
  };
  // The segment from 1 s for 3 s is sampled from 1.24 to 3.76 s.
  const std::vector<TimedFace> faces{timed(1.0, 0.0), timed(1.5, 0.3), timed(2.0, 0.35),
                                     timed(3.5, 0.45), timed(4.0, 0.9)};
  EXPECT_EQ(cropFromMeasuredFaces(faces, 1, 3, {1920, 1080}, 0.28),
            cropFromMedianFace({faces[1].face, faces[2].face, faces[3].face}, {1920, 1080}, 0.28));
  // Adding the face at 1.0 s would move the median x from 0.35 to 0.325, and with it the crop, so
  // leaving it out is visible in the result.
  EXPECT_NE(cropFromMeasuredFaces(faces, 1, 3, {1920, 1080}, 0.28),
            cropFromMedianFace({faces[0].face, faces[1].face, faces[2].face, faces[3].face},
                               {1920, 1080}, 0.28));
  // No face was measured between 5 and 8 s, which gives no crop, just as an empty list does.
  EXPECT_EQ(cropFromMeasuredFaces(faces, 5, 3, {1920, 1080}, 0.28), std::nullopt);
  EXPECT_EQ(cropFromMeasuredFaces({}, 1, 3, {1920, 1080}, 0.28), std::nullopt);
}
