#pragma once

#include "platform/DisplayOrientation.h"

#include <QSize>

#include <cstdint>

// One 8-bit plane of a picture to read from.
struct PlaneView {
  const std::uint8_t *data = nullptr;
  int stride = 0;
  QSize size;
};

// A decoded picture as 8-bit 4:2:0 planes in limited range, as the decoder laid it out, with the
// turn it takes for display: what a caller that resamples the picture itself reads without a
// conversion of its colours.
struct Yuv420Frame {
  PlaneView luma;
  PlaneView blueDifference;
  PlaneView redDifference;
  DisplayOrientation orientation;
};
