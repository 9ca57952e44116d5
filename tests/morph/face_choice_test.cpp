#include "morph/MorphFaceChoice.h"

#include <gtest/gtest.h>

using PhotoMorphRenderer::mainFaceLandmarkPoints;

namespace {

FaceLandmarkRegion region(std::size_t count, double u = 0.5) {
  FaceLandmarkRegion made;
  for (std::size_t i = 0; i < count; ++i) {
    made.points.emplace_back(u, static_cast<double>(i) / 10);
  }
  return made;
}

FaceObservation face(QRectF box, std::size_t contourPoints = 8) {
  FaceLandmarks landmarks;
  landmarks.faceContour = region(contourPoints);
  return {box, landmarks, std::nullopt, std::nullopt, std::nullopt};
}

} // namespace

TEST(MorphFaceChoice, PointsAreSourcePixelsFromTheTopLeft) {
  // Box from (0.2, 0.1) of size 0.5 x 0.4 in a 1000 x 500 image, counted from the bottom left.
  FaceObservation observation = face(QRectF(0.2, 0.1, 0.5, 0.4));
  observation.landmarks->faceContour->points = {{0, 0}, {1, 1}, {0.5, 0.5}, {0, 1},
                                                {1, 0}, {0, 0}, {0, 0},     {0, 0}};
  const auto points = mainFaceLandmarkPoints({observation}, QSize(1000, 500));
  ASSERT_TRUE(points);
  ASSERT_EQ(points->size(), 8u);
  // Bottom-left corner of the box: x 0.2 * 1000, y (1 - 0.1) * 500.
  EXPECT_NEAR((*points)[0].x(), 200, 1e-9);
  EXPECT_NEAR((*points)[0].y(), 450, 1e-9);
  // Top-right corner: x 0.7 * 1000, y (1 - 0.5) * 500.
  EXPECT_NEAR((*points)[1].x(), 700, 1e-9);
  EXPECT_NEAR((*points)[1].y(), 250, 1e-9);
  EXPECT_NEAR((*points)[2].x(), 450, 1e-9);
  EXPECT_NEAR((*points)[2].y(), 350, 1e-9);
}

TEST(MorphFaceChoice, RegionsAreCollectedInTheirFixedOrder) {
  FaceLandmarks landmarks;
  // Each region marks its points with its own u, so the order can be read off the x values.
  landmarks.innerLips = region(1, 0.9);
  landmarks.leftEye = region(2, 0.2);
  landmarks.faceContour = region(3, 0.1);
  landmarks.nose = region(1, 0.6);
  landmarks.rightEyebrow = region(1, 0.5);
  landmarks.rightEye = region(1, 0.3);
  landmarks.noseCrest = region(1, 0.7);
  const FaceObservation observation{QRectF(0, 0, 1, 1), landmarks, {}, {}, {}};
  const auto points = mainFaceLandmarkPoints({observation}, QSize(100, 100));
  ASSERT_TRUE(points);
  std::vector<double> xs;
  for (const QPointF &point : *points) {
    xs.push_back(point.x());
  }
  EXPECT_EQ(xs, (std::vector<double>{10, 10, 10, 20, 20, 30, 50, 60, 70, 90}));
}

TEST(MorphFaceChoice, AreaLessWeightedCentreDistanceChoosesTheFace) {
  struct Case {
    const char *what;
    QRectF edgeBox;
    QRectF centredBox;
    bool edgeFaceWins;
  };
  const Case cases[] = {
      // 0.04 - 0.12 * 0.4 = -0.008 against 0.0361 for the centred face.
      {"large face at the edge loses", QRectF(0.8, 0.4, 0.2, 0.2), QRectF(0.405, 0.405, 0.19, 0.19),
       false},
      // 0.09 - 0.12 * 0.3 = 0.054 against 0.04; a weight of 0.18 would let it lose (0.036).
      {"much larger face off centre wins", QRectF(0.65, 0.35, 0.3, 0.3), QRectF(0.4, 0.4, 0.2, 0.2),
       true},
  };
  for (const Case &c : cases) {
    // The point counts tell the faces apart.
    const FaceObservation edge = face(c.edgeBox, 8);
    const FaceObservation centred = face(c.centredBox, 9);
    for (const auto &faces : {std::vector<FaceObservation>{edge, centred},
                              std::vector<FaceObservation>{centred, edge}}) {
      const auto points = mainFaceLandmarkPoints(faces, QSize(100, 100));
      ASSERT_TRUE(points) << c.what;
      EXPECT_EQ(points->size(), c.edgeFaceWins ? 8u : 9u) << c.what;
    }
  }
  // With equal scores the first face is kept.
  const FaceObservation first = face(QRectF(0.4, 0.4, 0.2, 0.2), 9);
  const FaceObservation twin = face(QRectF(0.4, 0.4, 0.2, 0.2), 10);
  EXPECT_EQ(mainFaceLandmarkPoints({first, twin}, QSize(100, 100))->size(), 9u);
}

TEST(MorphFaceChoice, TooLittleToAlignByGivesNone) {
  EXPECT_FALSE(mainFaceLandmarkPoints({}, QSize(100, 100)));
  EXPECT_FALSE(mainFaceLandmarkPoints({face(QRectF(0.3, 0.3, 0.4, 0.4), 7)}, QSize(100, 100)));
  FaceObservation withoutLandmarks = face(QRectF(0.3, 0.3, 0.4, 0.4));
  withoutLandmarks.landmarks.reset();
  EXPECT_FALSE(mainFaceLandmarkPoints({withoutLandmarks}, QSize(100, 100)));
  // The main face decides: landmarks of a smaller face elsewhere are not taken instead.
  const FaceObservation small = face(QRectF(0.0, 0.0, 0.1, 0.1), 20);
  EXPECT_FALSE(mainFaceLandmarkPoints({withoutLandmarks, small}, QSize(100, 100)));
}
