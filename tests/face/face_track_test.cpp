#include "face/CameraPath.h"
#include "face/FaceTrack.h"
#include "face/FaceTrackAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

constexpr QSize imageSize(1280, 720);

FaceSighting faceAt(double x, double y, double height) {
  FaceSighting face;
  face.pose.eyeMidpoint = QPointF(x, y);
  face.pose.faceHeightPixels = height;
  face.normalisedBox = QRectF(x / imageSize.width() - height / imageSize.width() / 2,
                              1 - y / imageSize.height() - height / imageSize.height() / 2,
                              height / imageSize.width(), height / imageSize.height());
  return face;
}

// Samples four a second over `seconds`, each with the faces `facesAt(time)` gives.
std::vector<TrackSample> sampled(double seconds,
                                 const std::function<std::vector<FaceSighting>(double)> &facesAt) {
  std::vector<TrackSample> samples;
  for (int index = 0; index <= int(seconds * 4); ++index) {
    const double time = index / 4.0;
    samples.push_back({time, facesAt(time)});
  }
  return samples;
}

std::vector<double> frameTimes(double seconds, double fps = 30) {
  std::vector<double> times;
  for (int frame = 0; frame < int(seconds * fps); ++frame) {
    times.push_back(frame / fps);
  }
  return times;
}

} // namespace

TEST(FaceTrack, FollowsTheChildThroughItsEdgeCases) {
  // The child moves from x = 300 to x = 900 over 4 s; `childX` says where it is.
  const auto childX = [](double time) { return 300 + 150 * time; };
  struct Case {
    const char *what;
    std::function<std::vector<FaceSighting>(double)> facesAt;
    // Where the followed face must be on each frame (none: no path at all).
    std::function<std::optional<double>(double)> expectedX;
  };
  const std::vector<Case> cases{
      {"steady motion is followed exactly",
       [&](double t) { return std::vector{faceAt(childX(t), 300, 200)}; },
       [&](double t) { return std::optional(childX(t)); }},
      // Turned away from 1.25 s to 2.25 s: held at 1.0 s's place, then glides in, never jumps.
      {"face lost for a second",
       [&](double t) {
         return t > 1.1 && t < 2.4 ? std::vector<FaceSighting>{}
                                   : std::vector{faceAt(childX(t), 300, 200)};
       },
       [&](double t) -> std::optional<double> {
         if (t > 1.0 && t < 2.0) {
           return childX(1.0);
         }
         return t >= 2.5 || t <= 1.0 ? std::optional(childX(t)) : std::nullopt;
       }},
      // A smaller sibling walks the other way, right through the child's place at 2 s.
      {"two faces crossing",
       [&](double t) {
         return std::vector{faceAt(1000 - 150 * t, 320, 150), faceAt(childX(t), 300, 200)};
       },
       [&](double t) { return std::optional(childX(t)); }},
      // The same size, a little higher: only the motion tells them apart where they meet.
      {"two faces of one size crossing",
       [&](double t) {
         return std::vector{faceAt(childX(t), 360, 200), faceAt(900 - 150 * t, 330, 200)};
       },
       [&](double t) { return std::optional(childX(t)); }},
      {"face at the edge", [&](double t) { return std::vector{faceAt(40 + 10 * t, 300, 200)}; },
       [&](double t) { return std::optional(40 + 10 * t); }},
      {"no face at all", [](double) { return std::vector<FaceSighting>{}; },
       [](double) { return std::optional<double>(); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TrackSample> samples = sampled(4, c.facesAt);
    const std::vector<double> times = frameTimes(4);
    const std::optional<std::vector<FacePose>> poses =
        FaceTrack::framePoses(samples, FaceTrack::followChildFace(samples), times);
    if (!c.expectedX(0)) {
      EXPECT_FALSE(poses);
      continue;
    }
    ASSERT_TRUE(poses);
    ASSERT_EQ(poses->size(), times.size());
    for (std::size_t frame = 0; frame < times.size(); ++frame) {
      if (const std::optional<double> expected = c.expectedX(times[frame])) {
        EXPECT_NEAR((*poses)[frame].eyeMidpoint.x(), *expected, 1e-6) << "at " << times[frame];
      }
      if (frame > 0) {
        // Never a jump: the fastest real motion here is 5 pixels a frame.
        EXPECT_LE(std::abs((*poses)[frame].eyeMidpoint.x() - (*poses)[frame - 1].eyeMidpoint.x()),
                  40)
            << "at " << times[frame];
      }
    }
  }
}

TEST(FaceTrack, ASiblingPassingByNeverTakesOver) {
  // The child sits still a little above the middle; from 1.5 s to 2.5 s a larger sibling, nearer
  // the camera, walks past on its right, where the child rule alone prefers it.
  const std::vector<TrackSample> samples = sampled(4, [](double t) {
    std::vector faces{faceAt(640, 300, 200)};
    if (t >= 1.5 && t <= 2.5) {
      faces.insert(faces.begin(), faceAt(1100 - 300 * (t - 1.5), 320, 260));
    }
    return faces;
  });
  for (const std::optional<FacePose> &pose : FaceTrack::followChildFace(samples)) {
    ASSERT_TRUE(pose);
    EXPECT_EQ(pose->eyeMidpoint, QPointF(640, 300));
  }
}

TEST(FaceTrackAnalyzer, SamplesFourTimesASecondAndSpreadsABoundedNumberOverLongSegments) {
  struct Case {
    double start;
    double seconds;
    int expectedCount;
  };
  // Typical segments keep four samples a second; from 10 s on the count stays put and the samples
  // spread out.
  const std::vector<Case> cases{{0, 0, 2},   {3, 0.1, 2},   {0, 2, 9},   {12.5, 4, 17}, {0, 8, 33},
                                {0, 10, 41}, {0, 10.5, 41}, {7, 60, 41}, {0, 600, 41}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.seconds);
    const std::vector<double> times = FaceTrackAnalyzer::trackSampleTimes(c.start, c.seconds);
    ASSERT_EQ(int(times.size()), c.expectedCount);
    EXPECT_DOUBLE_EQ(times.front(), c.start);
    EXPECT_NEAR(times.back(), c.start + c.seconds, 1.0 / 600);
    const double step = c.seconds / (c.expectedCount - 1);
    for (std::size_t index = 1; index < times.size(); ++index) {
      // Evenly spread on the 1/600 s grid.
      EXPECT_NEAR(times[index] - times[index - 1], step, 1.0 / 600 + 1e-9);
      EXPECT_NEAR(times[index] * 600, std::round(times[index] * 600), 1e-6);
    }
  }
}

TEST(CameraPath, PutsTheEyesOnTheTargetLevelAndAtTheWantedSize) {
  const QSize output(1920, 1080);
  // A source large enough that the crop never reaches its edge.
  CameraPathInputs inputs{QSize(4000, 3000), output, 0.3, 30};
  std::vector<FacePose> poses;
  for (int frame = 0; frame < 120; ++frame) {
    const double share = frame / 119.0;
    poses.push_back({QPointF(1700 + 600 * share, 1500 + 50 * share), 200 * (1 + 0.3 * share),
                     share * 15 * std::numbers::pi / 180});
  }
  const std::vector<CameraFrame> path = CameraPath::cameraPath(poses, inputs);
  ASSERT_EQ(path.size(), poses.size());
  const QPointF target = CameraPath::eyeTarget(output);
  for (std::size_t frame = 0; frame < poses.size(); ++frame) {
    SCOPED_TRACE(frame);
    const QTransform transform = CameraPath::sourceToOutput(path[frame]);
    const FacePose &pose = poses[frame];
    const QPointF eyeOffset(std::cos(pose.rollRadians) * 30, std::sin(pose.rollRadians) * 30);
    const QPointF left = transform.map(pose.eyeMidpoint - eyeOffset);
    const QPointF right = transform.map(pose.eyeMidpoint + eyeOffset);
    const QPointF middle = transform.map(pose.eyeMidpoint);
    // Steady motion: the centred smoothing neither lags nor overshoots.
    EXPECT_LT(QLineF(middle, target).length(), 0.002 * output.height());
    EXPECT_NEAR(std::atan2(right.y() - left.y(), right.x() - left.x()), 0, 0.002);
    EXPECT_NEAR(pose.faceHeightPixels * path[frame].scale, 0.3 * output.height(),
                0.002 * output.height());
  }
}

TEST(CameraPath, AStillFaceWithDetectorScatterGivesAStillPicture) {
  std::vector<FacePose> poses;
  for (int frame = 0; frame < 90; ++frame) {
    // About a pixel and a half of scatter and a third of a degree, as the detector measures a
    // face that does not move.
    const double wobble = std::sin(frame * 1.7);
    poses.push_back(
        {QPointF(640 + 1.5 * wobble, 300 - 1.2 * wobble), 200 + 2 * wobble, 0.006 * wobble});
  }
  const std::vector<CameraFrame> path =
      CameraPath::cameraPath(poses, {imageSize, QSize(1920, 1080), 0.28, 30});
  for (const CameraFrame &frame : path) {
    EXPECT_EQ(CameraPath::sourceToOutput(frame), CameraPath::sourceToOutput(path.front()));
  }
}

TEST(CameraPath, KeepsTheCropInsideTheSourceOnlyAsFarAsTheLockAllows) {
  const QSize output(1920, 1080);
  // A face near the left edge: the crop would reach out of the picture.
  const std::vector<FacePose> poses(30, FacePose{QPointF(150, 310), 200, 0});
  const std::vector<CameraFrame> path =
      CameraPath::cameraPath(poses, {imageSize, output, 0.28, 30});
  const QPointF eye = CameraPath::sourceToOutput(path.front()).map(QPointF(150, 310));
  const QPointF target = CameraPath::eyeTarget(output);
  // Moved towards the inside, by no more than the allowance.
  EXPECT_LT(eye.x(), target.x());
  EXPECT_NEAR(eye.x(), target.x() - 0.0075 * output.height(), 1e-6);
  EXPECT_NEAR(eye.y(), target.y(), 1e-6);
}
