/*
 * Builds the triangle mesh for a morph and computes the affine maps that carry one triangle onto
 * another. The mesh is a Delaunay triangulation found by brute force: a triple of points is kept
 * when its circumcircle holds no other point. Since each triple may be tested against all points,
 * the cost grows with up to the fourth power of their number, which suits small point sets only.
 */
#include "morph/MorphTriangulation.h"

#include <cmath>
#include <cstddef>

namespace PhotoMorphRenderer {

namespace {

// Twice the triangle's area in square pixels below which three points count as one line.
constexpr double collinearityThreshold = 0.5;
// A point must lie this far inside a circumcircle to disqualify the triangle.
constexpr double circumcircleSlackPixels = 0.01;
constexpr double determinantThreshold = 0.0001;

double squaredLength(const QPointF &p) {
  return p.x() * p.x() + p.y() * p.y();
}

struct Circle {
  QPointF centre;
  double radius = 0;
};

// Gives no circle for three points nearly on a line, whose centre would run off towards infinity.
// For (0,0), (4,0), (0,3) doubledArea is 12 and d is 24, which puts the centre at (2, 1.5) with
// radius 2.5.
std::optional<Circle> circumcircle(const QPointF &p, const QPointF &q, const QPointF &r) {
  const double doubledArea = (q.x() - p.x()) * (r.y() - p.y()) - (q.y() - p.y()) * (r.x() - p.x());
  if (std::abs(doubledArea) <= collinearityThreshold) {
    return std::nullopt;
  }
  // The sign of d follows the winding of the points. It cancels in the divisions below, so the
  // corners may come in either order.
  const double d =
      2 * (p.x() * (q.y() - r.y()) + q.x() * (r.y() - p.y()) + r.x() * (p.y() - q.y()));
  if (std::abs(d) <= determinantThreshold) {
    return std::nullopt;
  }
  const double pp = squaredLength(p);
  const double qq = squaredLength(q);
  const double rr = squaredLength(r);
  const QPointF centre((pp * (q.y() - r.y()) + qq * (r.y() - p.y()) + rr * (p.y() - q.y())) / d,
                       (pp * (r.x() - q.x()) + qq * (p.x() - r.x()) + rr * (q.x() - p.x())) / d);
  return Circle{centre, std::hypot(centre.x() - p.x(), centre.y() - p.y())};
}

bool holdsNoOtherPoint(const Circle &circle, const std::vector<QPointF> &points, std::size_t i,
                       std::size_t j, std::size_t k) {
  // The slack keeps rounding from rejecting a triangle because of a point on the circle itself,
  // such as the fourth corner of a rectangle.
  const double limit = circle.radius - circumcircleSlackPixels;
  for (std::size_t m = 0; m < points.size(); ++m) {
    if (m == i || m == j || m == k) {
      continue;
    }
    const QPointF &point = points[m];
    if (std::hypot(point.x() - circle.centre.x(), point.y() - circle.centre.y()) < limit) {
      return false;
    }
  }
  return true;
}

} // namespace

// With i < j < k each triple is visited once and its indices come out ascending. Fewer than three
// points give an empty mesh. The result holds indices, not coordinates, so it can be applied to
// any point list with the same numbering.
std::vector<MorphTriangle> triangulate(const std::vector<QPointF> &points) {
  std::vector<MorphTriangle> triangles;
  const std::size_t count = points.size();
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = i + 1; j < count; ++j) {
      for (std::size_t k = j + 1; k < count; ++k) {
        const std::optional<Circle> circle = circumcircle(points[i], points[j], points[k]);
        if (circle && holdsNoOtherPoint(*circle, points, i, j, k)) {
          triangles.push_back({static_cast<std::int64_t>(i), static_cast<std::int64_t>(j),
                               static_cast<std::int64_t>(k)});
        }
      }
    }
  }
  return triangles;
}

// Solves for the map that takes each corner of `from` to the same corner of `to`. Taking (0,0),
// (2,0), (0,2) to (1,1), (5,1), (1,3) gives h = 4, xFactor (2,0), yFactor (0,1) and offset (1,1).
std::optional<QTransform> affineTransform(const std::array<QPointF, 3> &from,
                                          const std::array<QPointF, 3> &to) {
  const QPointF &p0 = from[0];
  const QPointF &p1 = from[1];
  const QPointF &p2 = from[2];
  const double h =
      (p0.y() - p1.y()) * p2.x() + p0.x() * (p1.y() - p2.y()) + p1.x() * (p2.y() - p0.y());
  // h is the divisor of all three terms and shrinks to zero as the corners of `from` approach a
  // line. `to` is not tested, so a flat target still yields a transform.
  if (std::abs(h) <= determinantThreshold) {
    return std::nullopt;
  }
  const QPointF xFactor =
      (to[0] * (p1.y() - p2.y()) + to[1] * (p2.y() - p0.y()) + to[2] * (p0.y() - p1.y())) / h;
  const QPointF yFactor =
      (to[0] * (p2.x() - p1.x()) + to[1] * (p0.x() - p2.x()) + to[2] * (p1.x() - p0.x())) / h;
  const QPointF offset =
      (to[0] * (p1.x() * p2.y() - p1.y() * p2.x()) + to[1] * (p0.y() * p2.x() - p0.x() * p2.y()) +
       to[2] * (p0.x() * p1.y() - p0.y() * p1.x())) /
      h;
  // QTransform maps x' = m11 x + m21 y + dx and y' = m12 x + m22 y + dy.
  return QTransform(xFactor.x(), xFactor.y(), yFactor.x(), yFactor.y(), offset.x(), offset.y());
}

} // namespace PhotoMorphRenderer
