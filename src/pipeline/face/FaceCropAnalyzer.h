#pragma once

#include "settings/RenderSettings.h"
#include "tools/CancellationToken.h"

#include <QString>

#include <cstdint>
#include <optional>

// A static crop, in source pixels of the display orientation, that gives the face the wanted
// height in the output.
struct FaceCrop {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  double faceHeightRatio = 0;
  friend bool operator==(const FaceCrop &, const FaceCrop &) = default;
};

namespace FaceCropAnalyzer {

// Measures the face over the segment [start, start + duration] of `source` on a worker of its
// own and returns the crop, or none when no usable face was found. Fails with the frame grabber's
// or detector's error, or with the cancellation error once `cancellation` is set.
std::optional<FaceCrop> detectCrop(const QString &source, double start, double duration,
                                   VideoDimensions targetDimensions, double targetFaceHeightRatio,
                                   const SharedCancellationToken &cancellation);

} // namespace FaceCropAnalyzer
