#include "platform/DisplayOrientation.h"

#include <QTransform>

#include <array>
#include <cmath>

namespace {

using Linear = std::array<int, 4>; // a, b, c, d of (x, y) -> (a x + c y, b x + d y)

Linear compose(const Linear &outer, const Linear &inner) {
  const auto [a1, b1, c1, d1] = outer;
  const auto [a2, b2, c2, d2] = inner;
  return {a1 * a2 + c1 * b2, b1 * a2 + d1 * b2, a1 * c2 + c1 * d2, b1 * c2 + d1 * d2};
}

Linear linearOf(DisplayOrientation orientation) {
  // One clockwise quarter turn on a y-down picture sends right (1, 0) to down (0, 1).
  const Linear clockwiseQuarter{0, 1, -1, 0};
  Linear result = orientation.mirrored ? Linear{-1, 0, 0, 1} : Linear{1, 0, 0, 1};
  for (int turn = 0; turn < orientation.quarterTurns; ++turn) {
    result = compose(clockwiseQuarter, result);
  }
  return result;
}

int sign(double value) {
  return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

} // namespace

DisplayOrientation displayOrientation(const std::int32_t *matrix) {
  if (matrix == nullptr) {
    return {};
  }
  const double a = matrix[0], b = matrix[1], c = matrix[3], d = matrix[4];
  const Linear rounded = std::abs(a) + std::abs(d) >= std::abs(b) + std::abs(c)
                             ? Linear{sign(a), 0, 0, sign(d)}
                             : Linear{0, sign(b), sign(c), 0};
  for (const bool mirrored : {false, true}) {
    for (int quarterTurns = 0; quarterTurns < 4; ++quarterTurns) {
      const DisplayOrientation candidate{mirrored, quarterTurns};
      if (linearOf(candidate) == rounded) {
        return candidate;
      }
    }
  }
  // A degenerate matrix (a zero row) says nothing usable about the orientation.
  return {};
}

QSize displayedSize(QSize decodedSize, DisplayOrientation orientation) {
  return orientation.swapsAxes() ? decodedSize.transposed() : decodedSize;
}

QImage applyOrientation(const QImage &image, DisplayOrientation orientation) {
  QImage result = orientation.mirrored ? image.mirrored(true, false) : image;
  if (orientation.quarterTurns != 0) {
    result = result.transformed(QTransform().rotate(90.0 * orientation.quarterTurns));
  }
  return result;
}
