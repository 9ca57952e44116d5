/*
 * Checks the geometry that brings photos onto a common canvas before morphing. A photo without a
 * face is fitted whole, one with landmarks is scaled and moved so that its face box has a set
 * height and place. The mesh points of an image are its landmarks, clamped to the canvas, followed
 * by 16 border points. A transition pairs these lists, so both sides need the same number of
 * points in the same order.
 */
#include "morph/MorphAlignment.h"

#include <gtest/gtest.h>

using namespace PhotoMorphRenderer;

namespace {

constexpr VideoDimensions landscape{1920, 1080};

void expectPoint(const QPointF &actual, double x, double y) {
  EXPECT_NEAR(actual.x(), x, 1e-9);
  EXPECT_NEAR(actual.y(), y, 1e-9);
}

} // namespace

TEST(MorphAlignment, PhotoWithoutFaceIsFittedWholeBetweenBlackBars) {
  // The smaller of 1920 / 4000 = 0.48 and 1080 / 3000 = 0.36 is used. The photo becomes 1440 px
  // wide, which leaves (1920 - 1440) / 2 = 240 px on each side.
  const QTransform fit = wholeImageFitTransform(QSize(4000, 3000), landscape);
  EXPECT_DOUBLE_EQ(fit.m11(), 0.36);
  EXPECT_DOUBLE_EQ(fit.m22(), 0.36);
  expectPoint(fit.map(QPointF(0, 0)), 240, 0);
  expectPoint(fit.map(QPointF(4000, 3000)), 1680, 1080);

  QImage photo(4000, 3000, QImage::Format_RGB32);
  photo.fill(Qt::white);
  const QImage normalized = drawNormalized(photo, landscape, fit);
  ASSERT_EQ(normalized.size(), QSize(1920, 1080));
  EXPECT_EQ(normalized.format(), QImage::Format_ARGB32_Premultiplied);
  // The samples lie two or three pixels away from the edges at 240 and 1680, so blending at the
  // edge itself does not matter.
  EXPECT_EQ(normalized.pixel(238, 540), qRgb(0, 0, 0));
  EXPECT_EQ(normalized.pixel(242, 540), qRgb(255, 255, 255));
  EXPECT_EQ(normalized.pixel(1677, 540), qRgb(255, 255, 255));
  EXPECT_EQ(normalized.pixel(1682, 540), qRgb(0, 0, 0));

  // No landmarks and an empty list of them are treated alike.
  EXPECT_EQ(morphPoints(std::nullopt, landscape), borderPoints(landscape));
  EXPECT_EQ(morphPoints(std::vector<QPointF>{}, landscape), borderPoints(landscape));
}

TEST(MorphAlignment, FaceBoxGetsTheTargetHeightAtTheCommonPlace) {
  // A landmark box 600 px high and 400 px wide, centred at (1500, 1100) in the photo.
  const std::vector<QPointF> landmarks{{1300, 800}, {1700, 1400}, {1500, 1000}};
  // The target height is 0.28 * 1080 = 302.4 px, and 302.4 / 600 gives the scale of 0.504. The box
  // centre lands in the middle across and at 0.43 of the canvas height, 464.4 px.
  const QTransform align = faceAlignmentTransform(landmarks, landscape, 0.28);
  EXPECT_NEAR(align.m11(), 0.504, 1e-12);
  EXPECT_NEAR(align.m22(), 0.504, 1e-12);
  expectPoint(align.map(QPointF(1500, 1100)), 960, 464.4);
  // The box's top edge lies half the target height (151.2 px) above the centre.
  expectPoint(align.map(QPointF(1500, 800)), 960, 464.4 - 151.2);

  // A flat box is not blown up beyond a height of one pixel.
  const QTransform flat = faceAlignmentTransform({{10, 50}, {90, 50}}, landscape, 0.28);
  // Both points share one y, so the box height is 0 and counts as 1; the scale is then 302.4 and
  // no division by zero occurs.
  EXPECT_NEAR(flat.m11(), 0.28 * 1080, 1e-9);
}

TEST(MorphAlignment, BorderPointsRunAroundTheCanvasInMeshOrder) {
  const std::vector<QPointF> border = borderPoints({1080, 1920});
  // The top row comes first, then left and right in turn for each inner row, then the bottom row.
  // Steps are a quarter of each side, 270 and 480 px.
  const std::vector<QPointF> expected{{0, 0},      {270, 0},    {540, 0},     {810, 0},
                                      {1080, 0},   {0, 480},    {1080, 480},  {0, 960},
                                      {1080, 960}, {0, 1440},   {1080, 1440}, {0, 1920},
                                      {270, 1920}, {540, 1920}, {810, 1920},  {1080, 1920}};
  EXPECT_EQ(border, expected);
}

TEST(MorphAlignment, LandmarksOutsideTheCanvasAreClampedToItsBorder) {
  const std::vector<QPointF> points =
      morphPoints(std::vector<QPointF>{{-12, 500}, {2000, -3}, {960, 1200}, {100, 200}}, landscape);
  ASSERT_EQ(points.size(), 4u + 16u);
  expectPoint(points[0], 0, 500);
  expectPoint(points[1], 1920, 0);
  expectPoint(points[2], 960, 1080);
  expectPoint(points[3], 100, 200);
  EXPECT_EQ(std::vector<QPointF>(points.begin() + 4, points.end()), borderPoints(landscape));
}

TEST(MorphAlignment, ATransitionWithAFacelessPhotoPairsOnlyTheBorders) {
  const VideoDimensions canvas{64, 48};
  QImage pixels(64, 48, QImage::Format_ARGB32_Premultiplied);
  pixels.fill(Qt::gray);
  const std::vector<QPointF> landmarks{{20, 15}, {44, 14}, {31, 30}, {25, 36}};
  const PreparedMorphImage face{pixels, morphPoints(landmarks, canvas), true};
  const PreparedMorphImage otherFace{pixels, morphPoints(landmarks, canvas), true};
  const PreparedMorphImage faceless{pixels, morphPoints(std::nullopt, canvas), false};

  const MorphTransition faces = morphTransition(face, otherFace);
  EXPECT_EQ(faces.left.points, face.points);
  EXPECT_EQ(faces.right.points, otherFace.points);
  // A face brings 4 + 16 points and a faceless photo 16, which could not be paired. Both sides
  // fall back to the border points, whichever side lacks the face, while the images and the
  // landmark flag stay as they were.
  for (const auto &[left, right] : {std::pair{face, faceless}, std::pair{faceless, face}}) {
    const MorphTransition dissolve = morphTransition(left, right);
    EXPECT_EQ(dissolve.left.points, borderPoints(canvas));
    EXPECT_EQ(dissolve.right.points, borderPoints(canvas));
    EXPECT_EQ(dissolve.left.image, left.image);
    EXPECT_EQ(dissolve.right.usedLandmarks, right.usedLandmarks);
  }
}
