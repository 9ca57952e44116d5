#include "pipeline/StillPlanes.h"

#include <QImage>

#include <gtest/gtest.h>

#include <array>

namespace {

struct PlaneValues {
  int luma = 0;
  int blue = 0;
  int red = 0;
};

PlaneValues valuesAt(const Yuv420Picture &picture, int x, int y) {
  const Yuv420Frame frame = StillPlanes::frameView(picture);
  return {frame.luma.data[y * frame.luma.stride + x],
          frame.blueDifference.data[(y / 2) * frame.blueDifference.stride + x / 2],
          frame.redDifference.data[(y / 2) * frame.redDifference.stride + x / 2]};
}

} // namespace

// The planes hold BT.709 limited range, as the encoder's tags say: the primaries and greys land on
// their textbook values, where BT.601 or full range would put them elsewhere.
TEST(StillPlanes, ConvertsColoursToBt709LimitedRange) {
  struct Case {
    QRgb colour;
    PlaneValues expected;
  };
  const std::array<Case, 6> cases{{{qRgb(0, 0, 0), {16, 128, 128}},
                                   {qRgb(255, 255, 255), {235, 128, 128}},
                                   {qRgb(128, 128, 128), {126, 128, 128}},
                                   {qRgb(255, 0, 0), {63, 102, 240}},
                                   {qRgb(0, 255, 0), {173, 42, 26}},
                                   {qRgb(0, 0, 255), {32, 240, 118}}}};
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << testCase.colour);
    QImage still(4, 2, QImage::Format_RGB32);
    still.fill(testCase.colour);
    const PlaneValues found = valuesAt(StillPlanes::yuv420Still(still), 1, 1);
    EXPECT_EQ(found.luma, testCase.expected.luma);
    EXPECT_EQ(found.blue, testCase.expected.blue);
    EXPECT_EQ(found.red, testCase.expected.red);
  }
}

// Each colour difference is the mean of its 2x2 block of pixels, its luma pixels keep their own.
TEST(StillPlanes, TakesEachColourDifferenceFromItsBlock) {
  QImage still(4, 2, QImage::Format_RGB32);
  still.fill(qRgb(0, 0, 0));
  still.setPixel(0, 0, qRgb(255, 0, 0));
  still.setPixel(1, 1, qRgb(255, 0, 0));
  const Yuv420Picture planes = StillPlanes::yuv420Still(still);
  EXPECT_EQ(valuesAt(planes, 0, 0).luma, 63);
  EXPECT_EQ(valuesAt(planes, 1, 0).luma, 16);
  // Half red: half-way between neutral and red's differences.
  EXPECT_EQ(valuesAt(planes, 0, 0).blue, 115);
  EXPECT_EQ(valuesAt(planes, 0, 0).red, 184);
  EXPECT_EQ(valuesAt(planes, 2, 0).blue, 128) << "the next block is black";
  EXPECT_EQ(valuesAt(planes, 2, 0).red, 128);
}
