#pragma once

#include <QPointF>
#include <QTransform>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// Three indices into a list of control points, smallest first.
struct MorphTriangle {
  std::int64_t a = 0;
  std::int64_t b = 0;
  std::int64_t c = 0;
  friend bool operator==(const MorphTriangle &, const MorphTriangle &) = default;
};

namespace PhotoMorphRenderer {

// The triangles whose circumcircle holds no other point strictly inside (Delaunay), found by
// testing every triple against every point. Nearly degenerate triples are left out. Points on a
// common circle may yield overlapping triangles: the test tolerates points on the circle itself.
std::vector<MorphTriangle> triangulate(const std::vector<QPointF> &points);

// The affine map taking `from[i]` to `to[i]`; none when the `from` corners are (nearly) collinear.
std::optional<QTransform> affineTransform(const std::array<QPointF, 3> &from,
                                          const std::array<QPointF, 3> &to);

} // namespace PhotoMorphRenderer
