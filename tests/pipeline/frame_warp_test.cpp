#include "pipeline/FrameWarp.h"

#include <QImage>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A plane of `size` whose pixels are all different, so that any pixel out of place shows.
std::vector<std::uint8_t> distinctPlane(QSize size) {
  std::vector<std::uint8_t> bytes(std::size_t(size.width() * size.height()));
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    bytes[index] = std::uint8_t(17 + 13 * index);
  }
  return bytes;
}

std::vector<std::uint8_t> warped(const std::vector<std::uint8_t> &bytes, QSize size,
                                 const QTransform &sourceToTarget, QSize targetSize) {
  std::vector<std::uint8_t> target(std::size_t(targetSize.width() * targetSize.height()));
  FrameWarp::warpPlane({bytes.data(), size.width(), size}, sourceToTarget,
                       {target.data(), targetSize.width(), targetSize}, 7);
  return target;
}

} // namespace

TEST(FrameWarp, TurnsADecodedPlaneForDisplayAsTheGrabbersPicturesAre) {
  const QSize size(5, 3);
  const std::vector<std::uint8_t> bytes = distinctPlane(size);
  QImage picture(size, QImage::Format_Grayscale8);
  for (int y = 0; y < size.height(); ++y) {
    std::copy_n(bytes.data() + y * size.width(), size.width(), picture.scanLine(y));
  }
  for (const bool mirrored : {false, true}) {
    for (int turns = 0; turns < 4; ++turns) {
      SCOPED_TRACE(testing::Message() << "mirrored " << mirrored << ", turns " << turns);
      const DisplayOrientation orientation{mirrored, turns};
      const QImage expected = applyOrientation(picture, orientation);
      const std::vector<std::uint8_t> turned =
          warped(bytes, size, FrameWarp::decodedToDisplay(size, orientation), expected.size());
      for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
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
      const QPointF source = back.map(QPointF(x + 0.5, y + 0.5));
      const bool within = QRectF(QPointF(0, 0), QSizeF(size)).contains(source);
      inside += within ? 1 : 0;
      EXPECT_EQ(target[std::size_t(y * targetSize.width() + x)], within ? 200 : 7)
          << "at " << x << ", " << y;
    }
  }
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
  const std::vector<std::uint8_t> target =
      warped(board, size, QTransform::fromScale(1.0 / 3, 1.0 / 3), targetSize);
  for (int y = 2; y < targetSize.height() - 2; ++y) {
    for (int x = 2; x < targetSize.width() - 2; ++x) {
      EXPECT_NEAR(target[std::size_t(y * targetSize.width() + x)], 130, 6)
          << "at " << x << ", " << y;
    }
  }
}
