#include "pipeline/FrameWarp.h"
#include "pipeline/StillCamera.h"
#include "pipeline/StillPlanes.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A grey dark enough that the bicubic kernel's overshoot at its edges stays below white, so that
// the brightness summed over a row is the square's width exactly.
constexpr int squareGrey = 160;
// The luma of black in limited range.
constexpr std::uint8_t blackLuma = 16;

// The middle and width of the grey of luma `greyLuma` in row `y` of the luma of a black picture,
// to fractions of a pixel.
struct GreyInRow {
  double middle = 0;
  double width = 0;
};

GreyInRow greyIn(const Yuv420Picture &picture, int y, double greyLuma) {
  double covered = 0;
  double weighted = 0;
  const int width = picture.size.width();
  for (int x = 0; x < width; ++x) {
    const double share =
        (picture.bytes[std::size_t(y) * std::size_t(width) + std::size_t(x)] - blackLuma) /
        (greyLuma - blackLuma);
    covered += share;
    weighted += share * (x + 0.5);
  }
  return {weighted / std::max(covered, 1e-9), covered};
}

QImage greySquareOnBlack() {
  QImage still(200, 100, QImage::Format_RGB32);
  still.fill(Qt::black);
  QPainter(&still).fillRect(QRect(75, 25, 50, 50), QColor(squareGrey, squareGrey, squareGrey));
  return still;
}

} // namespace

// The zoom holds the point it heads for and grows every frame, eased, by the planned amount.
TEST(StillCamera, AZoomHoldsItsPointAndGrowsEveryFrameByThePlannedAmount) {
  const QSize output(200, 100);
  const CameraFrame fitted = StillCamera::fittedCamera(QRectF(0, 0, 400, 200), output);
  EXPECT_DOUBLE_EQ(fitted.scale, 0.5);
  const QPointF towards(80, 43);
  const std::vector<CameraFrame> zoom =
      StillCamera::zoomedTowards(std::vector<CameraFrame>(30, fitted), towards);
  ASSERT_EQ(zoom.size(), 30u);
  const QPointF held = CameraPath::sourceToOutput(fitted).inverted().map(towards);
  for (std::size_t frame = 0; frame < zoom.size(); ++frame) {
    SCOPED_TRACE(frame);
    const QPointF shown = CameraPath::sourceToOutput(zoom[frame]).map(held);
    EXPECT_NEAR(shown.x(), towards.x(), 1e-9);
    EXPECT_NEAR(shown.y(), towards.y(), 1e-9);
    if (frame > 0) {
      EXPECT_GT(zoom[frame].scale, zoom[frame - 1].scale);
    }
  }
  EXPECT_DOUBLE_EQ(zoom.front().scale, fitted.scale);
  EXPECT_DOUBLE_EQ(zoom.back().scale, fitted.scale * (1 + StillCamera::zoomGrowth));
  // Eased: the first and last steps are the smallest, half-way the zoom is half done.
  EXPECT_LT(zoom[1].scale - zoom[0].scale, zoom[15].scale - zoom[14].scale);
  EXPECT_NEAR(zoom[29].scale - zoom[28].scale, zoom[1].scale - zoom[0].scale, 1e-12);
  EXPECT_NEAR((zoom[14].scale + zoom[15].scale) / 2,
              fitted.scale * (1 + StillCamera::zoomGrowth / 2), 1e-9);
}

// A camera moved or zoomed by a fraction of a pixel shows the picture moved or grown by that
// fraction: the warp never rounds to whole pixels, which a slow zoom would show as steps. (The
// still reaches the warp at the size the first frame shows it.)
TEST(StillCamera, TheWarpMovesAndGrowsByFractionsOfAPixel) {
  const Yuv420Picture still = StillPlanes::yuv420Still(greySquareOnBlack());
  const QSize output(200, 100);
  const CameraFrame fitted = StillCamera::fittedCamera(QRectF(0, 0, 200, 100), output);
  const auto warped = [&](const CameraFrame &camera) {
    return FrameWarp::warpedYuv420(StillPlanes::frameView(still),
                                   CameraPath::sourceToOutput(camera), output);
  };
  const double grey = still.bytes[50 * 200 + 100];
  const GreyInRow start = greyIn(warped(fitted), 50, grey);
  EXPECT_NEAR(start.middle, 100, 0.01);
  EXPECT_NEAR(start.width, 50, 0.01);
  // Each of the few pixels along the square's edges is rounded to a whole luma value, which
  // moves the measured edge by up to a few hundredths of a pixel, far below the steps tested.
  const double rounding = 0.05;
  for (const double shift : {0.1, 0.25, 0.5, 0.8}) {
    SCOPED_TRACE(shift);
    CameraFrame moved = fitted;
    moved.outputAnchor += QPointF(shift, 0);
    EXPECT_NEAR(greyIn(warped(moved), 50, grey).middle, 100 + shift, rounding);
    CameraFrame grown = fitted;
    grown.scale *= 1 + shift / 50;
    EXPECT_NEAR(greyIn(warped(grown), 50, grey).width, 50 + shift, rounding);
  }
  EXPECT_EQ(warped(fitted).bytes[2 * 200 + 2], blackLuma);
  CameraFrame beyond = fitted;
  beyond.outputAnchor += QPointF(150, 0);
  EXPECT_EQ(greyIn(warped(beyond), 50, grey).width, 0) << "outside the still is black";
}
