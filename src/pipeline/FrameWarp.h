#pragma once

#include "platform/Yuv420Frame.h"

#include <QSize>
#include <QTransform>

#include <cstdint>
#include <vector>

// One 8-bit plane of a picture to write into.
struct TargetPlane {
  std::uint8_t *data = nullptr;
  int stride = 0;
  QSize size;
};

// A 4:2:0 picture whose three planes lie one after another without padding, as an encoder reads
// raw yuv420p from its input.
struct Yuv420Picture {
  QSize size;
  std::vector<std::uint8_t> bytes;
};

namespace FrameWarp {

// The mapping from a decoded picture's pixels to the pixels of the same picture turned for
// display, in coordinates whose pixel centres lie at half numbers.
QTransform decodedToDisplay(QSize decodedSize, DisplayOrientation orientation);

// Fills `target` with `source` mapped by `sourceToTarget` (pixel centres at half numbers), in one
// resampling step: each target pixel takes the source around its centre's source point through
// the same bicubic kernel as ffmpeg's default scaler, whose static crop it stands beside. Where the
// source shrinks below three quarters of its size it is first halved with a box filter as often
// as needed, so that fine detail does not alias. A pixel whose centre falls outside the source
// takes `outside`.
void warpPlane(const PlaneView &source, const QTransform &sourceToTarget, TargetPlane target,
               std::uint8_t outside);

// `source` mapped by `displayToTarget` (from the display orientation's pixels) onto a black
// picture of `targetSize` (even): luma at full and both colour differences at half resolution
// with the same mapping, so that the colours pass through as they were decoded.
Yuv420Picture warpedYuv420(const Yuv420Frame &source, const QTransform &displayToTarget,
                           QSize targetSize);

} // namespace FrameWarp
