/*
 * Tests the warping of a single 8-bit plane through an affine transform against three kinds of
 * expectation. Quarter turns and mirroring must equal applyOrientation exactly, flat and checkered
 * planes have results that can be worked out by hand, and a noisy picture is compared with a slow
 * scalar version kept in this file. The tests reach the code through one helper that fills pixels
 * outside the source with 7, so the expectations use that value for everything beyond the picture.
 */
#include "pipeline/FrameWarp.h"

#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// A plane of `size` whose pixels are all different, so that any pixel out of place shows.
std::vector<std::uint8_t> distinctPlane(QSize size) {
  std::vector<std::uint8_t> bytes(std::size_t(size.width() * size.height()));
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    // The step 13 is odd, so the bytes repeat only after 256 pixels. The 5 by 3 plane used below
    // runs from 17 to 199 without wrapping.
    bytes[index] = std::uint8_t(17 + 13 * index);
  }
  return bytes;
}

std::vector<std::uint8_t> warped(const std::vector<std::uint8_t> &bytes, QSize size,
                                 const QTransform &sourceToTarget, QSize targetSize) {
  std::vector<std::uint8_t> target(std::size_t(targetSize.width() * targetSize.height()));
  // Both planes are packed, so the row stride equals the width. The 7 is the shade for target
  // pixels whose source lies outside.
  FrameWarp::warpPlane({bytes.data(), size.width(), size}, sourceToTarget,
                       {target.data(), targetSize.width(), targetSize}, 7);
  return target;
}

// The warp as it was first written, one pixel at a time with scalar taps, kept to hold the fast
// one to the same pictures: the same halving, the same 16.16 source positions stepped across each
// row, the same 10-bit weights of ffmpeg's bicubic kernel by 8-bit phase, the taps past the edge
// taken from the edge.
namespace reference {

constexpr int phaseCount = 256;
constexpr int weightBits = 10;
constexpr int positionBits = 16;

using Taps = std::array<int, 4>;

// A cubic kernel that is 1 at distance 0 and 0 at distances 1 and 2, so a position exactly on a
// pixel returns that pixel unchanged. Between 1 and 2 it is negative, which sharpens edges and can
// overshoot.
double kernel(double distance) {
  const double x = std::abs(distance);
  const double a = -0.6;
  if (x <= 1) {
    return ((a + 2) * x - (a + 3)) * x * x + 1;
  }
  return x < 2 ? ((a * x - 5 * a) * x + 8 * a) * x - 4 * a : 0;
}

// Weights for the four pixels at offsets -1, 0, 1 and 2 from the one at or before the position.
// Phase 128 lies halfway and gives -77, 589, 589, -77, which add up to 1024; phase 0 gives 0,
// 1024, 0, 0.
Taps taps(int phase) {
  const double t = double(phase) / phaseCount;
  Taps weights{};
  int sum = 0;
  for (int tap = 0; tap < 4; ++tap) {
    weights[std::size_t(tap)] = int(std::lround(kernel(t - (tap - 1)) * (1 << weightBits)));
    sum += weights[std::size_t(tap)];
  }
  // Rounding each weight alone can miss 1024 by a little. The difference goes to the nearer of the
  // two middle pixels, so the sum is exact and a flat area keeps its shade.
  weights[t < 0.5 ? 1 : 2] += (1 << weightBits) - sum;
  return weights;
}

struct Plane {
  QSize size;
  std::vector<std::uint8_t> bytes;
  // Coordinates past the border are moved to the nearest edge pixel, so callers may ask for any
  // position as long as the plane is not empty.
  std::uint8_t at(int x, int y) const {
    x = std::clamp(x, 0, size.width() - 1);
    y = std::clamp(y, 0, size.height() - 1);
    return bytes[std::size_t(y * size.width() + x)];
  }
};

Plane halved(const Plane &plane) {
  // Odd sizes round up: 241 columns become 121, and the last of them averages column 240 with
  // itself because at() clamps.
  Plane result{QSize((plane.size.width() + 1) / 2, (plane.size.height() + 1) / 2), {}};
  for (int y = 0; y < result.size.height(); ++y) {
    for (int x = 0; x < result.size.width(); ++x) {
      result.bytes.push_back(
          std::uint8_t((plane.at(2 * x, 2 * y) + plane.at(2 * x + 1, 2 * y) +
                        plane.at(2 * x, 2 * y + 1) + plane.at(2 * x + 1, 2 * y + 1) + 2) /
                       4));
    }
  }
  return result;
}

std::uint8_t sample(const Plane &plane, std::int64_t u, std::int64_t v) {
  // The phase is the top 8 bits of the 16-bit fraction; the lower 8 are dropped. For u = 1.5,
  // stored as 98304, the shift gives 384 and the mask leaves 128.
  const Taps wx = taps(int((u >> (positionBits - 8)) & (phaseCount - 1)));
  const Taps wy = taps(int((v >> (positionBits - 8)) & (phaseCount - 1)));
  // The shift rounds down for negative positions too, which keeps it in step with the phase: -0.25
  // lies at pixel -1 with phase 192, three quarters of the way to pixel 0. The extra -1 moves to
  // the first of the four taps.
  const int baseX = int(u >> positionBits) - 1;
  const int baseY = int(v >> positionBits) - 1;
  // 32 bits are enough: full white times both weight sums is 255 x 1024 x 1024, about 267 million,
  // and the negative taps raise that by less than a factor of two.
  std::int32_t sum = 0;
  for (int row = 0; row < 4; ++row) {
    std::int32_t across = 0;
    for (int column = 0; column < 4; ++column) {
      across += wx[std::size_t(column)] * plane.at(baseX + column, baseY + row);
    }
    sum += wy[std::size_t(row)] * across;
  }
  // The two weights scale the sum by 2^20, so half of that is added before the shift to round. The
  // clamp is needed because the negative taps can push the result below 0 or above 255 beside a
  // hard edge.
  return std::uint8_t(std::clamp((sum + (1 << (2 * weightBits - 1))) >> (2 * weightBits), 0, 255));
}

std::vector<std::uint8_t> warped(Plane plane, QTransform sourceToTarget, QSize targetSize,
                                 std::uint8_t outside) {
  // The square root of the determinant's absolute value is the average scale of both axes,
  // whatever the rotation or mirroring.
  const auto scale = [](const QTransform &t) {
    return std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
  };
  // Four taps skip source pixels when shrinking strongly, so the plane is halved until the rest of
  // the scale is at least 0.75. A scale of 0.6 becomes 1.2 after one round, 0.3 needs two. A side
  // of one pixel ends the halving early.
  while (scale(sourceToTarget) < 0.75 && plane.size.width() > 1 && plane.size.height() > 1) {
    plane = halved(plane);
    // Qt applies the left factor first, so a position in the halved plane is doubled back to the
    // old size before the original transform acts on it.
    sourceToTarget = QTransform::fromScale(2, 2) * sourceToTarget;
  }
  const QTransform back = sourceToTarget.inverted();
  const auto fixed = [](double value) { return std::int64_t(std::llround(value * 65536.0)); };
  // In the inverse, m11 and m12 are how far the source position moves across and down for one
  // target pixel to the right.
  const std::int64_t stepU = fixed(back.m11());
  const std::int64_t stepV = fixed(back.m12());
  std::vector<std::uint8_t> target;
  for (int y = 0; y < targetSize.height(); ++y) {
    // The mapping works on pixel centres, while sample() counts from the centre of pixel 0, hence
    // half a pixel added before and taken off after. With the identity, target pixel 0 gives
    // exactly 0.
    const QPointF start = back.map(QPointF(0.5, y + 0.5)) - QPointF(0.5, 0.5);
    for (int x = 0; x < targetSize.width(); ++x) {
      const std::int64_t u = fixed(start.x()) + x * stepU;
      const std::int64_t v = fixed(start.y()) + x * stepV;
      // A position counts as inside over the full area of the border pixels: at width 241 from
      // -0.5 up to, but not including, 240.5. Up to there the clamped taps supply the missing
      // neighbours.
      const bool inside = u >= -fixed(0.5) && v >= -fixed(0.5) &&
                          u < fixed(plane.size.width() - 0.5) &&
                          v < fixed(plane.size.height() - 0.5);
      target.push_back(inside ? sample(plane, u, v) : outside);
    }
  }
  return target;
}

} // namespace reference

} // namespace

TEST(FrameWarp, TurnsADecodedPlaneForDisplayAsTheGrabbersPicturesAre) {
  const QSize size(5, 3);
  const std::vector<std::uint8_t> bytes = distinctPlane(size);
  QImage picture(size, QImage::Format_Grayscale8);
  for (int y = 0; y < size.height(); ++y) {
    // Copied row by row because QImage pads its rows to four bytes: a row of 5 pixels takes 8.
    std::copy_n(bytes.data() + y * size.width(), size.width(), picture.scanLine(y));
  }
  for (const bool mirrored : {false, true}) {
    for (int turns = 0; turns < 4; ++turns) {
      SCOPED_TRACE(testing::Message() << "mirrored " << mirrored << ", turns " << turns);
      const DisplayOrientation orientation{mirrored, turns};
      const QImage expected = applyOrientation(picture, orientation);
      // An odd number of turns swaps the sides to 3 by 5, so the target size is taken from the
      // expected picture.
      const std::vector<std::uint8_t> turned =
          warped(bytes, size, FrameWarp::decodedToDisplay(size, orientation), expected.size());
      for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
          // Equality is exact because these transforms map pixel centres onto pixel centres, where
          // the kernel returns the source pixel itself.
          EXPECT_EQ(turned[std::size_t(y * expected.width() + x)], expected.scanLine(y)[x])
              << "at " << x << ", " << y;
        }
      }
    }
  }
}

TEST(FrameWarp, KeepsFlatAreasFlatAndFillsWhatLiesOutside) {
  const QSize size(40, 30);
  const std::vector<std::uint8_t> flat(std::size_t(size.width() * size.height()), 200);
  // Enlarged, turned and moved off by fractions of a pixel: every phase of the kernel.
  const QTransform transform =
      QTransform().translate(10.3, 5.7).rotate(7).scale(1.7, 1.7).translate(-0.25, 0.4);
  const QSize targetSize(120, 80);
  const std::vector<std::uint8_t> target = warped(flat, size, transform, targetSize);
  const QTransform back = transform.inverted();
  int inside = 0;
  for (int y = 0; y < targetSize.height(); ++y) {
    for (int x = 0; x < targetSize.width(); ++x) {
      // The expected area is worked out apart from the warp, by mapping each target pixel's centre
      // back into the source.
      const QPointF source = back.map(QPointF(x + 0.5, y + 0.5));
      const bool within = QRectF(QPointF(0, 0), QSizeF(size)).contains(source);
      inside += within ? 1 : 0;
      // There is no tolerance: even at the border the result is 200, since the weights add up to
      // 1024 and the taps outside repeat the edge.
      EXPECT_EQ(target[std::size_t(y * targetSize.width() + x)], within ? 200 : 7)
          << "at " << x << ", " << y;
    }
  }
  // Makes sure that the picture really lies in the target; otherwise a plane filled with 7 would
  // pass.
  EXPECT_GT(inside, 1000);
}

TEST(FrameWarp, ShrinksFineDetailWithoutAliasing) {
  // A checkerboard of single pixels, shrunk to a third: every target pixel covers several
  // squares of both shades and comes out the grey between them.
  const QSize size(90, 90);
  std::vector<std::uint8_t> board(std::size_t(size.width() * size.height()));
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      board[std::size_t(y * size.width() + x)] = (x + y) % 2 == 0 ? 40 : 220;
    }
  }
  const QSize targetSize(30, 30);
  // At a third, the scale goes to 2/3 and then 4/3, so the board is halved twice. The first
  // halving already averages two squares of each shade: (40 + 40 + 220 + 220 + 2) / 4 = 130.
  const std::vector<std::uint8_t> target =
      warped(board, size, QTransform::fromScale(1.0 / 3, 1.0 / 3), targetSize);
  // Two pixels on each side are left out, so that only the interior is judged and not the
  // treatment of the border.
  for (int y = 2; y < targetSize.height() - 2; ++y) {
    for (int x = 2; x < targetSize.width() - 2; ++x) {
      EXPECT_NEAR(target[std::size_t(y * targetSize.width() + x)], 130, 6)
          << "at " << x << ", " << y;
    }
  }
}

TEST(FrameWarp, GivesThePicturesOfTheScalarTapsOnATurnedScaledAndShiftedPicture) {
  // Soft gradients, a hard edge and noise on a picture of odd size, so that every phase, every
  // border and the halving's odd last row and column take part.
  const QSize size(241, 163);
  // A fixed seed gives the same noise on each run, so a failure can be repeated.
  QRandomGenerator random(7);
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      // Left of column 120 lies a gradient that jumps back to 0 after 255; to the right, bands of
      // 9 rows alternate between 250 and 3, near enough to both limits for the kernel to
      // overshoot.
      const int shade = x < 120 ? (x + 2 * y) % 256 : (y / 9) % 2 == 0 ? 250 : 3;
      bytes.push_back(std::uint8_t(std::clamp(shade + int(random.bounded(61)) - 30, 0, 255)));
    }
  }
  struct Case {
    const char *name;
    QTransform sourceToTarget;
  };
  const QSize targetSize(260, 150);
  // The scales choose the path: 0.6 takes one halving, 0.3 takes two and the others none. The
  // plain shift stays at a single phase per axis, since moving by 7.125 leaves a fraction of
  // 0.875, phase 224, all across the picture.
  const Case cases[] = {
      {"face enlarged and turned",
       QTransform().translate(130, 70).rotate(5).scale(1.6, 1.6).translate(-100.3, -60.7)},
      {"slight zoom turned back",
       QTransform().translate(125, 80).rotate(-12).scale(1.1, 1.1).translate(-120.6, -81.2)},
      {"reduced once", QTransform().translate(20.25, 8.5).rotate(3).scale(0.6, 0.6)},
      {"reduced twice", QTransform().translate(40.7, 30.1).rotate(-8).scale(0.3, 0.3)},
      {"quarter turn", FrameWarp::decodedToDisplay(size, {true, 1}) *
                           QTransform().translate(-20.5, 10).scale(1.3, 1.3)},
      {"level and unscaled", QTransform::fromTranslate(7.125, -3.375)},
  };
  for (const Case &warpCase : cases) {
    SCOPED_TRACE(warpCase.name);
    const std::vector<std::uint8_t> expected =
        reference::warped({size, bytes}, warpCase.sourceToTarget, targetSize, 7);
    const std::vector<std::uint8_t> actual =
        warped(bytes, size, warpCase.sourceToTarget, targetSize);
    ASSERT_EQ(actual.size(), expected.size());
    std::size_t apart = 0;
    std::size_t inside = 0;
    for (std::size_t index = 0; index < actual.size(); ++index) {
      // A difference of one is put down to rounding. A pixel whose position rounds to the other
      // side of the border can differ by much more, so a few are tolerated: at most 39 of the
      // 39000.
      apart += std::abs(int(actual[index]) - int(expected[index])) > 1 ? 1 : 0;
      // A sampled pixel that happens to be 7 is not counted, which does no harm because the number
      // only has to exceed a lower limit.
      inside += expected[index] != 7 ? 1 : 0;
    }
    EXPECT_LE(apart, actual.size() / 1000) << "samples more than one step apart";
    // At least a twentieth of the target, more than 1950 pixels, must show the picture, so that
    // agreement on the filling alone is not enough.
    EXPECT_GT(inside, actual.size() / 20);
  }
}
