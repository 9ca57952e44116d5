/*
 * Checks the search for the best segment stage by stage: the choice of a window from scored
 * samples, the enlarged search for small faces, the sampling interval, the score of a single face
 * and the analysis of whole videos. The window and score tests feed made-up samples and faces from
 * the helpers below, so their expected values can be worked out by hand. The later tests run the
 * real detector on a photo, on frames composed from it and on short videos rendered by ffmpeg.
 * They share one scheduler and one token that stays uncancelled.
 */
#include "face/BestSegmentAnalyzer.h"

#include "face/SampleRuns.h"

#include "platform/FaceDetector.h"
#include "platform/FacePictures.h"
#include "platform/FrameGrabber.h"
#include "support/TestMedia.h"
#include "tools/VideoProcessingError.h"

#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace BestSegmentAnalyzer;

namespace {

// The const protects only the pointer, not the token: cancelling it in one test would also reach
// the shared scheduler and every later test. Tests of cancellation therefore make a token of their
// own.
const SharedCancellationToken notCancelled = std::make_shared<CancellationToken>();

// Built on the first call and kept until the program ends, so the tests that analyse videos use
// the same scheduler.
JobScheduler &scheduler() {
  static JobScheduler shared(notCancelled);
  return shared;
}

// Samples every `interval` seconds from 0 to `duration` with the score `scoreAt(time)`.
std::vector<EyeVisibilitySample> samplesOf(double duration, double interval,
                                           const std::function<double(double)> &scoreAt) {
  std::vector<EyeVisibilitySample> samples;
  // The time is computed from the index rather than added up, so no rounding error builds up. The
  // end is included: 10 s at 0.5 s give 21 samples, not 20.
  for (int index = 0; index * interval <= duration; ++index) {
    const double time = index * interval;
    const double score = scoreAt(time);
    // The good flag follows from the analyser's own threshold, so the samples stay consistent if
    // that constant moves, as long as 0.8 remains good and 0.61 does not.
    samples.push_back({time, score, score >= goodFrameThreshold, std::nullopt, {}, {}});
  }
  return samples;
}

// Both ends count as good: from 12 to 22 s at 0.5 s that makes 21 good samples.
std::function<double(double)> goodBetween(double from, double to) {
  return [=](double time) { return time >= from && time <= to ? 0.8 : 0.3; };
}

// The points all coincide, because the tests built on this vary only how many there are.
FaceLandmarkRegion pointsRegion(std::size_t count) {
  return FaceLandmarkRegion{std::vector<QPointF>(count, QPointF(0.5, 0.5))};
}

// A face of `area` (a square) centred `offset` to the right of the frame's centre.
FaceObservation face(double area, double offset, std::size_t leftEyePoints,
                     std::size_t rightEyePoints) {
  FaceObservation observation;
  // The box is in fractions of the frame, so an area of 0.035 gives a side of about 0.187.
  const double side = std::sqrt(area);
  observation.boundingBox = QRectF(0.5 + offset - side / 2, 0.5 - side / 2, side, side);
  FaceLandmarks landmarks;
  // No points leave the eye unset instead of giving it an empty region; this is how the tests
  // express a missing eye.
  if (leftEyePoints > 0) {
    landmarks.leftEye = pointsRegion(leftEyePoints);
  }
  if (rightEyePoints > 0) {
    landmarks.rightEye = pointsRegion(rightEyePoints);
  }
  // Landmarks are attached even when both eyes are missing. A face without any landmarks needs a
  // reset by the caller.
  observation.landmarks = landmarks;
  return observation;
}

} // namespace

// The window is as long as the video, so 0 is the only possible start and the test pins down the
// score itself.
TEST(BestSegmentWindow, ScoresTheWorkedExampleWindow) {
  // 21 samples over 10 s: good 0-4.5 s (a run of 10) and 5.5-7.5 s, so 15 good at 0.8 and 6 others
  // at 0.45, a mean of 0.7.
  const auto samples = samplesOf(10, 0.5, [](double time) {
    return (time <= 4.5 || (time >= 5.5 && time <= 7.5)) ? 0.8 : 0.45;
  });
  const std::optional<BestSegmentResult> result = bestWindow(samples, 10, 10, 0.5, notCancelled);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->start, 0);
  EXPECT_EQ(result->goodFrameCount, 15);
  EXPECT_EQ(result->totalFrameCount, 21);
  // The 15000 goes with the 15 good frames and the 1800 with the run of 10; the share of good
  // frames adds 85.71 and the mean score 17.5. The last two terms are small beside a single good
  // frame, so they only decide between windows that are otherwise close.
  EXPECT_NEAR(result->score, 15000 + 1800 + 120.0 * 15 / 21 + 25 * 0.7, 1e-9);
  EXPECT_NEAR(result->score, 16903.21, 0.01);
}

TEST(BestSegmentWindow, ChoosesTheWindowOfTheGoodFramesAndTheEarlierOfEqualOnes) {
  struct Case {
    const char *name;
    double duration, segmentLength;
    std::function<double(double)> scoreAt;
    double expectedStart;
    // The total counts the samples inside the window with both ends: 8 s at 0.5 s are 17. A
    // segment longer than the video gets only what there is, 13 samples for 6 s.
    std::int64_t expectedGood, expectedTotal;
  };
  const std::vector<Case> cases{
      {"face from 12 to 22 s", 30, 8, goodBetween(12, 22), 12, 17, 17},
      {"two equal stretches", 30, 5,
       [](double time) {
         // Each stretch has nine good samples. A window of 5 s holds the whole first stretch when
         // it starts anywhere from 1 to 2 s, and the earliest of these starts is expected, not the
         // first good frame.
         return (time >= 2 && time <= 6) || (time >= 20 && time <= 24) ? 0.8 : 0.3;
       },
       1, 9, 11},
      {"more good frames beat a longer run", 30, 10,
       [](double time) {
         // A run of 13 alone, or runs of 7 and 9 within one window (ties from 14 to 15 s).
         const bool alone = time >= 0 && time <= 6;
         // Together the two runs have 7 + 9 = 16 good samples against 13 for the lone run. If the
         // length of the run counted first, the window would start at 0 instead of 14.
         const bool split = (time >= 15 && time <= 18) || (time >= 20 && time <= 24);
         return alone || split ? 0.8 : 0.3;
       },
       14, 16, 21},
      {"good frames at the very end", 30, 10, goodBetween(27, 30), 20, 7, 21},
      {"segment as long as the video", 10, 10, goodBetween(6, 8), 0, 5, 21},
      {"segment longer than the video", 6, 8, goodBetween(1, 2), 0, 3, 13},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<BestSegmentResult> result = bestWindow(
        samplesOf(c.duration, 0.5, c.scoreAt), c.duration, c.segmentLength, 0.5, notCancelled);
    ASSERT_TRUE(result);
    EXPECT_DOUBLE_EQ(result->start, c.expectedStart);
    EXPECT_EQ(result->goodFrameCount, c.expectedGood);
    EXPECT_EQ(result->totalFrameCount, c.expectedTotal);
  }
}

// Having no good frame is an ordinary outcome and gives an empty result, while cancellation
// throws. A caller can thus tell the two apart.
TEST(BestSegmentWindow, FindsNothingWithoutGoodFramesAndStopsWhenCancelled) {
  EXPECT_FALSE(
      bestWindow(samplesOf(30, 0.5, [](double) { return 0.61; }), 30, 8, 0.5, notCancelled));
  EXPECT_FALSE(bestWindow({}, 30, 8, 0.5, notCancelled));

  const auto cancelled = std::make_shared<CancellationToken>();
  cancelled->cancel();
  // These samples do contain a good window, so the exception can come only from the token.
  EXPECT_THROW(bestWindow(samplesOf(30, 0.5, goodBetween(12, 22)), 30, 8, 0.5, cancelled),
               VideoProcessingError);
}

// A frame without a face is searched again with its shorter side at 1200 pixels, but never
// enlarged more than five times: a tiny frame blown up to 1200 lines costs a second per frame and
// shows the detector nothing it could find. Frames already that large are not searched again.
TEST(BestSegmentSmallFaces, EnlargesFramesToTwelveHundredLinesAtMostFiveTimes) {
  struct Case {
    QSize frame;
    // Empty when the frame is not searched a second time.
    std::optional<QSize> enlarged;
  };
  // For 960 x 540 the factor is 1200 / 540 = 2.22, which makes the width 2133. 320 x 240 needs
  // exactly the permitted factor of 5, and 64 x 48 would need 25 and stops at 320 x 240. The empty
  // frame must give no size, as there is no side to divide by.
  const Case cases[] = {
      {{960, 540}, QSize(2133, 1200)}, {{540, 960}, QSize(1200, 2133)},
      {{320, 240}, QSize(1600, 1200)}, {{64, 48}, QSize(320, 240)},
      {{1920, 1200}, std::nullopt},    {{0, 0}, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame.width() << "x" << c.frame.height());
    EXPECT_EQ(smallFaceSearchSize(c.frame), c.enlarged);
  }
}

TEST(BestSegmentSmallFaces, SearchesAroundTheFacesFoundElsewhereUnlessThatIsMostOfTheFrame) {
  // A 960 x 540 frame is searched at 2133 x 1200; boxes are fractions with the origin at the lower
  // left, the window is in pixels of the enlarged frame, y downwards. A face of 0.05 x 0.1 is
  // 106.7 x 120 pixels there, widened by 180 on every side.
  struct Case {
    const char *name;
    QSize frame;
    std::vector<QRectF> knownFaces;
    // Empty when no window applies: no face is known, the window would cover most of the frame, or
    // the frame is not enlarged at all.
    std::optional<QRect> window;
  };
  // In the first case the left edge is 0.4 * 2133 - 180 = 673 and the right edge 1140 after
  // rounding outwards, hence the width of 467. The face's top is at 0.6 from below, so y is 0.4 *
  // 1200 - 180 = 300. The margin of 180 is one and a half times the face's 120 pixels. At the
  // corner the window ends at the frame's edges, which leaves 287 x 300.
  for (const Case &c : std::vector<Case>{
           {"one face", {960, 540}, {QRectF(0.4, 0.5, 0.05, 0.1)}, QRect(673, 300, 467, 480)},
           {"clipped at the corner",
            {960, 540},
            {QRectF(0, 0, 0.05, 0.1)},
            QRect(0, 900, 287, 300)},
           // Widened by the taller face's height around both.
           {"two faces",
            {960, 540},
            {QRectF(0.2, 0.5, 0.05, 0.1), QRectF(0.5, 0.4, 0.025, 0.05)},
            QRect(246, 300, 1054, 600)},
           {"faces across the frame",
            {960, 540},
            {QRectF(0.05, 0.8, 0.05, 0.1), QRectF(0.9, 0.1, 0.05, 0.1)},
            std::nullopt},
           {"no face known", {960, 540}, {}, std::nullopt},
           {"not searched enlarged", {1920, 1200}, {QRectF(0.4, 0.5, 0.05, 0.1)}, std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(smallFaceSearchWindow(c.frame, c.knownFaces), c.window);
  }
}

TEST(BestSegmentSmallFaces, FindsASmallFaceNearTheKnownOnesAsAWholeSearchAndElsewhereAfterAll) {
  // Two faces a tenth of the frame's height, too small for the analysis size.
  const QImage photo(TestMedia::astronautPhotoPath());
  // Detected in the photo first to learn what share of its height the face takes up; the scaling
  // below depends on it.
  const std::vector<FaceObservation> faces = FaceDetector::detectFaceLandmarks(photo);
  ASSERT_EQ(faces.size(), 1u);
  const QRectF faceInPhoto = faces.front().boundingBox;
  // Scales the photo so that the face in it, not the whole photo, becomes 54 pixels high. If the
  // face took up a quarter of the photo, the side would be 216.
  const int side = int(std::lround(0.1 * 540 / faceInPhoto.height()));
  const QImage head = photo.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImage frame(960, 540, QImage::Format_RGB32);
  frame.fill(QColor(90, 110, 100));
  QPainter painter(&frame);
  painter.drawImage(QPoint(150, 120), head);
  painter.drawImage(QPoint(700, 300), head);
  // The drawing has to be finished before the detector reads the image.
  painter.end();
  // A precondition of the test: if the detector found the faces at this size, the results below
  // would say nothing about the enlarged search.
  ASSERT_TRUE(FaceDetector::detectFaceLandmarks(frame).empty());
  // Without known faces the whole enlarged frame is searched, which gives the reference for the
  // two searches that follow.
  const std::vector<FaceDetector::FaceReading> whole = readSmallFaces(frame, {});
  ASSERT_EQ(whole.size(), 2u);
  // Picks the left face by its position, so the test does not rely on the order of the readings.
  const FaceDetector::FaceReading &left =
      whole.front().allEyes.boundingBox.x() < 0.5 ? whole.front() : whole.back();

  // Known near the left face: only that one is searched for, and found as the whole search finds
  // it.
  const QRectF knownLeft = left.allEyes.boundingBox.translated(0.02, -0.03);
  // The shift is about 43 pixels across and 36 down in the enlarged frame, well inside the margin
  // around a known face. The right face lies outside that window and must not appear.
  const std::vector<FaceDetector::FaceReading> near = readSmallFaces(frame, {knownLeft});
  ASSERT_EQ(near.size(), 1u);
  // The box found within the window is given in fractions of the whole frame, otherwise it could
  // not match the one from the whole search.
  EXPECT_EQ(near.front().allEyes.boundingBox, left.allEyes.boundingBox);
  EXPECT_EQ(near.front().allEyes.landmarks->rightEye->points,
            left.allEyes.landmarks->rightEye->points);

  // Known where neither face is now: the whole enlarged frame is searched after all.
  const std::vector<FaceDetector::FaceReading> elsewhere =
      readSmallFaces(frame, {QRectF(0.45, 0.05, 0.05, 0.1)});
  // An empty window must not be taken for a frame without faces, or a face that moved or newly
  // appeared would be missed.
  ASSERT_EQ(elsewhere.size(), 2u);
  // Compared index by index, so the order of the readings has to match as well.
  for (std::size_t index = 0; index < whole.size(); ++index) {
    EXPECT_EQ(elsewhere[index].allEyes.boundingBox, whole[index].allEyes.boundingBox);
  }
}

// Beyond 300 s the interval is the duration divided by 300, which keeps the cost of long videos
// bounded: 900 / 300 = 3 s and 3600 / 300 = 12 s.
TEST(BestSegmentSampling, SamplesTwiceASecondUpToOneMinuteThenOnceThenAtMostThreeHundredTimes) {
  EXPECT_EQ(sampleInterval(10), 0.5);
  EXPECT_EQ(sampleInterval(60), 0.5);
  EXPECT_EQ(sampleInterval(60.01), 1.0);
  EXPECT_EQ(sampleInterval(300), 1.0);
  // A 15-minute source: 301 samples, not 901.
  EXPECT_EQ(sampleInterval(900), 3.0);
  EXPECT_EQ(sampleInterval(3600), 12.0);

  QTemporaryDir folder;
  // One second more halves the rate: 60 / 0.5 + 1 = 121 samples, but 61 / 1 + 1 = 62. The suffix u
  // keeps the comparison with size() unsigned.
  for (const auto &[seconds, expectedCount] : {std::pair{60, 121u}, std::pair{61, 62u}}) {
    SCOPED_TRACE(seconds);
    const QString path = TestMedia::makeVideo(
        folder.filePath(QStringLiteral("%1.mp4").arg(seconds)), seconds, 64, 48, 2);
    const std::vector<EyeVisibilitySample> samples =
        analyzeSamples(scheduler(), path, seconds, sampleInterval(seconds), notCancelled,
                       JobScheduler::coreCount());
    ASSERT_EQ(samples.size(), expectedCount);
    // The last sample carries the full duration as its time, so the end of the video is covered
    // too.
    EXPECT_EQ(samples.back().time, double(seconds));
    EXPECT_EQ(samples[1].time, sampleInterval(seconds));
  }
}

TEST(BestSegmentScore, WeighsSizeCentreEyesPoseAndQuality) {
  struct Case {
    const char *name;
    FaceObservation face;
    double expected;
  };
  // The other terms of this face come to 0.88. Without a capture quality 0.066 is added for it,
  // with 0.9 it is 0.108, hence 0.946 and 0.988.
  FaceObservation withQuality = face(0.035, 0, 8, 8);
  withQuality.faceCaptureQuality = 0.9;
  FaceObservation turned = face(0.035, 0, 8, 8);
  // These angles use up the whole pose term of 0.22. The negative yaw shows that a turn to either
  // side counts.
  turned.yaw = -0.6;
  turned.roll = 0.45;
  FaceObservation halfTurned = face(0.035, 0, 8, 8);
  halfTurned.yaw = 0.275;
  FaceObservation withoutLandmarks = face(0.035, 0, 0, 0);
  // Zero points only leave the eyes unset; the reset removes the landmarks as a whole, which is a
  // separate case.
  withoutLandmarks.landmarks.reset();
  // The centre is worth up to 0.06, the size 0.14, the eyes 0.46 and the pose 0.22. Eight points
  // in the smaller eye earn the full eye term, six earn 6/8 of it: 0.946 - 0.46 * 2 / 8 = 0.831.
  // The small face off centre gets 0.039 + 0.07 + 0.746 = 0.855. An eye that is missing or has
  // three points brings the score to 0.4, however good the rest is.
  const std::vector<Case> cases{
      {"large centred frontal face", face(0.035, 0, 8, 8), 0.946},
      {"with a capture quality", withQuality, 0.988},
      {"dlib's six points per eye", face(0.035, 0, 6, 6), 0.831},
      {"the smaller eye counts", face(0.035, 0, 8, 5), 0.946 - 0.46 * 3 / 8},
      {"turned and rolled to the limits", turned, 0.726},
      {"turned half way", halfTurned, 0.946 - 0.22 * 0.425},
      // Area 0.0175 gives half the size term; 0.25 off centre leaves 0.65 of the centre term.
      {"small face off centre", face(0.0175, 0.25, 8, 8), 0.06 * 0.65 + 0.14 * 0.5 + 0.746},
      {"one eye with three points", face(0.035, 0, 8, 3), 0.4},
      {"one eye missing", face(0.035, 0, 8, 0), 0.4},
      {"no landmarks", withoutLandmarks, 0.4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(scoreFace(c.face), c.expected, 1e-9);
  }
}

// A face with one unusable eye may not reach more than 0.4, which is below the threshold. Both
// sides are tried, and areas up to half the frame, so that neither the side nor a large face can
// lift the score.
TEST(BestSegmentScore, OneUsableEyeNeverMakesAGoodFrame) {
  for (const std::size_t weakEye : {0u, 1u, 3u}) {
    for (const double area : {0.01, 0.05, 0.5}) {
      SCOPED_TRACE(testing::Message() << weakEye << " " << area);
      EXPECT_LE(scoreFace(face(area, 0, 8, weakEye)), 0.4);
      EXPECT_LE(scoreFace(face(area, 0, weakEye, 8)), 0.4);
    }
  }
}

// Tells three outcomes apart on real pictures: open eyes reach the threshold, shut eyes stay above
// 0 but within 0.4, and a picture without a face gives exactly 0.
TEST(BestSegmentScore, JudgesRealPicturesOfTheAstronaut) {
  const QImage photo(TestMedia::astronautPhotoPath());
  const std::vector<FaceObservation> faces = FaceDetector::detectFaceLandmarks(photo);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_GE(eyeVisibilityScore(photo), goodFrameThreshold);

  const QImage barred = withBarAcrossEyes(photo, faces.front());
  EXPECT_LT(eyeVisibilityScore(barred), goodFrameThreshold);

  // Painted on a copy, because the untouched photo and the landmarks found in it belong together.
  QImage eyesShut = photo.copy();
  paintEyeShut(eyesShut, *faces.front().landmarks->leftEye, faces.front().boundingBox);
  paintEyeShut(eyesShut, *faces.front().landmarks->rightEye, faces.front().boundingBox);
  const double shutScore = eyeVisibilityScore(eyesShut);
  // A score above 0 means that the face itself is still found, so the low value comes from the
  // eyes and not from a failed detection.
  EXPECT_GT(shutScore, 0);
  EXPECT_LE(shutScore, 0.4);

  QImage grey(640, 360, QImage::Format_RGB888);
  grey.fill(Qt::gray);
  EXPECT_EQ(eyeVisibilityScore(grey), 0);
}

TEST(BestSegmentScore, FindsFacesDownToASmallShareOfTheAnalysisFrame) {
  // The analysis frames are at most 960 pixels wide: a 16:9 frame is 960 x 540.
  const QImage photo(TestMedia::astronautPhotoPath());
  const std::vector<FaceObservation> faces = FaceDetector::detectFaceLandmarks(photo);
  ASSERT_EQ(faces.size(), 1u);
  // Normalised, with the origin at the lower left.
  const QRectF faceInPhoto = faces.front().boundingBox;
  // The smallest share makes a face of 0.07 * 540 = 38 pixels, the largest one of 162.
  for (const double faceShare : {0.07, 0.1, 0.15, 0.3}) {
    SCOPED_TRACE(faceShare);
    // The side of the scaled photo at which the face reaches the wanted height. Below, y is
    // subtracted from 1 because the box counts from the bottom and the painter from the top.
    const double side = faceShare * 540 / faceInPhoto.height();
    // The face in the middle of the frame.
    const QPointF faceCentre(faceInPhoto.center().x() * side,
                             (1 - faceInPhoto.center().y()) * side);
    QImage frame(960, 540, QImage::Format_RGB888);
    frame.fill(QColor(90, 110, 100));
    QPainter painter(&frame);
    // Moves the photo so that the centre of the face lands on 480, 270. With the face central at
    // every share, only its size varies between the rounds.
    painter.drawImage((QPointF(480, 270) - faceCentre).toPoint(),
                      photo.scaled(int(std::lround(side)), int(std::lround(side)),
                                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    painter.end();
    EXPECT_GE(eyeVisibilityScore(frame), goodFrameThreshold);
  }
}

// The last argument sets how many threads share the work. It may change the speed, but neither the
// order of the samples nor their contents.
TEST(BestSegmentAnalysis, GivesTheSameSamplesOnOneThreadAsOnSeveral) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("kurz.mp4"));
  // Grey, the astronaut from 2 to 4 s, grey again.
  TestMedia::runFFmpeg(
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
       QStringLiteral("color=c=gray:s=320x240:r=10:d=6"), QStringLiteral("-loop"),
       QStringLiteral("1"), QStringLiteral("-framerate"), QStringLiteral("10"),
       QStringLiteral("-i"), TestMedia::astronautPhotoPath(), QStringLiteral("-filter_complex"),
       QStringLiteral("[1:v]scale=240:240[face];[0:v][face]overlay=40:0:shortest=1:"
                      "enable='between(t,2,4)'"),
       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
       QStringLiteral("yuv420p"), QStringLiteral("-t"), QStringLiteral("6"), path});

  const std::vector<EyeVisibilitySample> sequential =
      analyzeSamples(scheduler(), path, 6, 0.5, notCancelled, 1);
  const std::vector<EyeVisibilitySample> parallel =
      analyzeSamples(scheduler(), path, 6, 0.5, notCancelled, 4);
  EXPECT_EQ(parallel, sequential);
  ASSERT_EQ(sequential.size(), 13u);
  // The samples at exactly 2 and 4 s are left unchecked, since the frame taken at a cut may fall
  // on either side of it.
  for (const EyeVisibilitySample &sample : sequential) {
    SCOPED_TRACE(sample.time);
    if (sample.time > 2 && sample.time < 4) {
      EXPECT_TRUE(sample.isGood);
    } else if (sample.time < 2 || sample.time > 4) {
      EXPECT_FALSE(sample.isGood);
    }
  }

  const std::optional<BestSegmentResult> best =
      detectBestSegment(scheduler(), path, 6, 1, notCancelled);
  ASSERT_TRUE(best);
  // A segment of 1 s fits into the stretch with the face when it starts between 2 and 4 - 1 = 3 s.
  EXPECT_GE(best->start, 2);
  EXPECT_LE(best->start, 3);
}

TEST(BestSegmentAnalysis, SearchesAFrameEnlargedWithoutDecodingItAgain) {
  // The astronaut's face a tenth of the frame's height: too small for the analysis size, found
  // enlarged.
  const QImage photo(TestMedia::astronautPhotoPath());
  const std::vector<FaceObservation> faces = FaceDetector::detectFaceLandmarks(photo);
  ASSERT_EQ(faces.size(), 1u);
  const int side = int(std::lround(0.1 * 540 / faces.front().boundingBox.height()));
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("klein.mp4"));
  TestMedia::runFFmpeg(
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
       QStringLiteral("color=c=gray:s=960x540:r=10:d=3"), QStringLiteral("-loop"),
       QStringLiteral("1"), QStringLiteral("-framerate"), QStringLiteral("10"),
       QStringLiteral("-i"), TestMedia::astronautPhotoPath(), QStringLiteral("-filter_complex"),
       QStringLiteral("[1:v]scale=%1:%1[face];[0:v][face]overlay=400:200:shortest=1").arg(side),
       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
       QStringLiteral("yuv420p"), QStringLiteral("-t"), QStringLiteral("3"), path});
  {
    FrameGrabber grabber(path, analysisFrameSize, 1);
    // Confirms on a decoded frame that the face is too small at the analysis size, so the good
    // samples below must come from the enlarged search.
    ASSERT_TRUE(FaceDetector::detectFaceLandmarks(grabber.frameAt(1, 0.05, 0.05)).empty());
  }

  // The counter also includes grabbers opened earlier, such as the one above, so only the
  // difference counts. It has to be read after that block and before the analysis.
  const std::int64_t opened = FrameGrabber::openedCount();
  const std::vector<EyeVisibilitySample> samples =
      analyzeSamples(scheduler(), path, 3, 0.5, notCancelled, 1);
  // One grabber reads the index and decodes the run of samples: the enlarged search takes the
  // frames already decoded.
  EXPECT_EQ(FrameGrabber::openedCount() - opened, 1);
  // 3 / 0.5 + 1 = 7 samples, all expected to be good because the face is visible throughout.
  ASSERT_EQ(samples.size(), 7u);
  for (const EyeVisibilitySample &sample : samples) {
    SCOPED_TRACE(sample.time);
    EXPECT_TRUE(sample.isGood);
    EXPECT_TRUE(sample.face);
  }
}

// Cancellation takes precedence: the same missing file gives a cancelled error once the token is
// cancelled, so a caller does not report a file error for a job that was stopped.
TEST(BestSegmentAnalysis, FailsOnAMissingFileAndWhenCancelled) {
  QTemporaryDir folder;
  EXPECT_THROW(detectBestSegment(scheduler(), folder.filePath(QStringLiteral("fehlt.mp4")), 10, 5,
                                 notCancelled),
               MiravelError);
  const auto cancelled = std::make_shared<CancellationToken>();
  cancelled->cancel();
  // Written out with try and catch because the kind of the error has to be checked, not only its
  // type.
  try {
    detectBestSegment(scheduler(), folder.filePath(QStringLiteral("fehlt.mp4")), 10, 5, cancelled);
    ADD_FAILURE() << "no error";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error.kind(), VideoProcessingError::Kind::cancelled);
  }
}
