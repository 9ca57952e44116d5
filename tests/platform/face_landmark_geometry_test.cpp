#include "platform/FaceLandmarkGeometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using Points = std::array<QPointF, FaceLandmarkGeometry::landmarkCount>;

struct Point3 {
  double x, y, z;
};

// A generic face (x to the image's right, y down, z away from the camera, nose tip at 0).
const std::vector<std::pair<std::size_t, Point3>> face{
    {30, {0, 0, 0}},        {8, {0, 330, 65}},      {36, {-225, -170, 135}},
    {45, {225, -170, 135}}, {48, {-150, 150, 125}}, {54, {150, 150, 125}},
};

// The face turned by `yaw` (towards the image's right), nodded by `pitch` and rolled by `roll`
// (counter-clockwise on screen), seen by a scaled orthographic camera.
Points project(double yaw, double pitch, double roll) {
  Points points;
  for (const auto &[landmark, p] : face) {
    // Pitch about x, then yaw about y, then roll in the picture.
    const double y1 = std::cos(pitch) * p.y - std::sin(pitch) * p.z;
    const double z1 = std::sin(pitch) * p.y + std::cos(pitch) * p.z;
    const double x2 = std::cos(yaw) * p.x - std::sin(yaw) * z1;
    const double x3 = std::cos(roll) * x2 + std::sin(roll) * y1;
    const double y3 = -std::sin(roll) * x2 + std::cos(roll) * y1;
    points[landmark] = QPointF(400 + 0.4 * x3, 300 + 0.4 * y3);
  }
  // The eye outlines collapse onto the outer corners, which lie level on the model.
  for (std::size_t index = 36; index < 42; ++index) {
    points[index] = points[36];
  }
  for (std::size_t index = 42; index < 48; ++index) {
    points[index] = points[45];
  }
  return points;
}

} // namespace

TEST(FaceLandmarkGeometry, RecoversYawAndRollOfAProjectedFace) {
  for (const double yaw : {0.0, 0.3, -0.5}) {
    for (const double pitch : {0.0, 0.2}) {
      for (const double roll : {0.0, 0.25, -0.4}) {
        SCOPED_TRACE(testing::Message() << yaw << " " << pitch << " " << roll);
        const Points points = project(yaw, pitch, roll);
        EXPECT_NEAR(FaceLandmarkGeometry::roll(points), roll, 1e-9);
        EXPECT_NEAR(FaceLandmarkGeometry::yaw(points), yaw, 1e-6);
      }
    }
  }
}

TEST(FaceLandmarkGeometry, EyeAspectRatioOfOpenClosedAndDegenerateOutlines) {
  struct Case {
    const char *name;
    std::vector<QPointF> eye;
    double expected;
  };
  const std::vector<Case> cases{
      {"open", {{0, 0}, {3, -1.5}, {7, -1.5}, {10, 0}, {7, 1.5}, {3, 1.5}}, 0.3},
      {"closed", {{0, 0}, {3, -0.2}, {7, -0.2}, {10, 0}, {7, 0.2}, {3, 0.2}}, 0.04},
      {"no width", {{5, 0}, {5, -1}, {5, -1}, {5, 0}, {5, 1}, {5, 1}}, 0},
      {"too few points", {{0, 0}, {3, -1.5}, {10, 0}}, 0},
  };
  for (const Case &eyeCase : cases) {
    SCOPED_TRACE(eyeCase.name);
    EXPECT_NEAR(FaceLandmarkGeometry::eyeAspectRatio(eyeCase.eye), eyeCase.expected, 1e-9);
  }
}
