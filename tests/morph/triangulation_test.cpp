#include "morph/MorphTriangulation.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

using PhotoMorphRenderer::affineTransform;
using PhotoMorphRenderer::triangulate;

namespace {

std::set<std::tuple<std::int64_t, std::int64_t, std::int64_t>>
asSet(const std::vector<MorphTriangle> &triangles) {
  std::set<std::tuple<std::int64_t, std::int64_t, std::int64_t>> set;
  for (const MorphTriangle &triangle : triangles) {
    set.emplace(triangle.a, triangle.b, triangle.c);
  }
  return set;
}

double area(const std::vector<QPointF> &points, const MorphTriangle &t) {
  const QPointF &p = points[static_cast<std::size_t>(t.a)];
  const QPointF &q = points[static_cast<std::size_t>(t.b)];
  const QPointF &r = points[static_cast<std::size_t>(t.c)];
  return std::abs((q.x() - p.x()) * (r.y() - p.y()) - (q.y() - p.y()) * (r.x() - p.x())) / 2;
}

} // namespace

TEST(MorphTriangulation, DegenerateInputYieldsNoTriangle) {
  EXPECT_TRUE(triangulate({}).empty());
  EXPECT_TRUE(triangulate({{0, 0}, {10, 10}}).empty());
  EXPECT_TRUE(triangulate({{0, 0}, {5, 5}, {10, 10}}).empty());
  // Twice the area is 0.4 square pixels: below the threshold for a usable triangle.
  EXPECT_TRUE(triangulate({{0, 0}, {2, 0}, {1, 0.2}}).empty());
}

TEST(MorphTriangulation, SquareCornersGiveTheTrianglesOfBothDiagonals) {
  // All four corners lie on one circle, so no corner disqualifies another's triangle.
  const std::vector<QPointF> square{{0, 0}, {100, 0}, {0, 100}, {100, 100}};
  const std::set<std::tuple<std::int64_t, std::int64_t, std::int64_t>> expected{
      {0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
  EXPECT_EQ(asSet(triangulate(square)), expected);
}

TEST(MorphTriangulation, PointInsideACircumcircleRulesTheTriangleOut) {
  // The centre point lies inside the circle through any three corners.
  const std::vector<QPointF> points{{0, 0}, {100, 0}, {0, 100}, {100, 100}, {50, 50}};
  const std::set<std::tuple<std::int64_t, std::int64_t, std::int64_t>> expected{
      {0, 1, 4}, {0, 2, 4}, {1, 3, 4}, {2, 3, 4}};
  EXPECT_EQ(asSet(triangulate(points)), expected);
}

TEST(MorphTriangulation, ScatteredPointsAreTiledWithoutGapOrOverlap) {
  // Points in general position inside a rectangle with its corners: the Delaunay triangles tile
  // the rectangle exactly, so their areas add up to its area, and each index triple is ordered.
  QRandomGenerator random(7);
  std::vector<QPointF> points{{0, 0}, {400, 0}, {0, 300}, {400, 300}};
  for (int i = 0; i < 40; ++i) {
    points.emplace_back(5 + random.bounded(390.0), 5 + random.bounded(290.0));
  }
  const std::vector<MorphTriangle> triangles = triangulate(points);
  double total = 0;
  for (const MorphTriangle &triangle : triangles) {
    EXPECT_LT(triangle.a, triangle.b);
    EXPECT_LT(triangle.b, triangle.c);
    total += area(points, triangle);
  }
  EXPECT_NEAR(total, 400.0 * 300.0, 1e-6);
  // Euler: 2n - 2 - h triangles for n points of which h lie on the hull.
  EXPECT_EQ(triangles.size(), 2 * points.size() - 2 - 4);
}

TEST(MorphAffineTransform, TakesEachCornerToItsTarget) {
  const std::array<QPointF, 3> from{QPointF(10, 20), QPointF(200, 40), QPointF(60, 180)};
  const std::array<QPointF, 3> to{QPointF(-5, 7), QPointF(310, 90), QPointF(30, 400)};
  const std::optional<QTransform> map = affineTransform(from, to);
  ASSERT_TRUE(map);
  for (std::size_t i = 0; i < 3; ++i) {
    const QPointF mapped = map->map(from[i]);
    EXPECT_NEAR(mapped.x(), to[i].x(), 1e-9);
    EXPECT_NEAR(mapped.y(), to[i].y(), 1e-9);
  }
  // Affine maps keep midpoints.
  const QPointF midpoint = map->map((from[0] + from[1]) / 2);
  EXPECT_NEAR(midpoint.x(), ((to[0] + to[1]) / 2).x(), 1e-9);
  EXPECT_NEAR(midpoint.y(), ((to[0] + to[1]) / 2).y(), 1e-9);
}

TEST(MorphAffineTransform, CollinearSourcesHaveNoMap) {
  const std::array<QPointF, 3> to{QPointF(0, 0), QPointF(1, 0), QPointF(0, 1)};
  EXPECT_FALSE(affineTransform({QPointF(0, 0), QPointF(5, 5), QPointF(10, 10)}, to));
  EXPECT_FALSE(affineTransform({QPointF(3, 3), QPointF(3, 3), QPointF(3, 3)}, to));
}
