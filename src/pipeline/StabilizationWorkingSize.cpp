/*
 * Works out how far a segment can shrink before stabilisation and carries the face crop over to
 * the smaller picture. stabilizationWorkingSize sets the two sizes; the scale filter and the crop
 * conversion both read them, and both do nothing when they are equal. The same size value must go
 * to both, or the crop would miss its place in the scaled frames.
 */
#include "pipeline/StabilizationWorkingSize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Rounded to the nearest even number, at least 2.
std::int64_t evenSide(double value) {
  // Halving before rounding keeps the result even: 1079 gives 539.5, then 540, then 1080.
  const auto whole = std::int64_t(std::llround(value / 2.0)) * 2;
  return std::max<std::int64_t>(whole, 2);
}

// Down to an even number, never below 0.
std::int64_t evenFloor(double value) {
  const auto whole = std::max<std::int64_t>(std::int64_t(std::floor(value)), 0);
  return whole - whole % 2;
}

// Width over height of one decoded pixel. A quarter turn swaps what the stored pixel's sides are.
double pixelAspect(const VideoStreamFacts &picture) {
  const double stored =
      double(picture.sampleAspectNumerator) / double(picture.sampleAspectDenominator);
  // Stored pixels of 4:3 become 3:4 once the picture is turned.
  return isQuarterTurned(picture) ? 1.0 / stored : stored;
}

} // namespace

StabilizationWorkingSize stabilizationWorkingSize(const VideoFile &video,
                                                  const std::optional<FaceCrop> &faceCrop,
                                                  VideoDimensions targetDimensions) {
  const std::optional<VideoStreamFacts> picture = video.facts ? video.facts->video : std::nullopt;
  const VideoDimensions source =
      picture ? displayedSize(*picture) : VideoDimensions{video.width, video.height};
  StabilizationWorkingSize size{source, source};
  const double aspect = picture ? pixelAspect(*picture) : 1.0;
  const double shownWidth = double(faceCrop ? faceCrop->width : source.width) * aspect;
  const double shownHeight = double(faceCrop ? faceCrop->height : source.height);
  // A zero in the pixel ratio makes the aspect infinite or NaN, and NaN passes the two
  // comparisons, hence the separate check.
  if (shownWidth <= 0 || shownHeight <= 0 || !std::isfinite(aspect)) {
    return size;
  }
  // The smaller ratio makes both sides fit. A 1215x2160 face crop for a 1080x1920 clip gives 8/9,
  // so a 3840x2160 source becomes 3414x1920.
  const double factor = std::min(double(targetDimensions.width) / shownWidth,
                                 double(targetDimensions.height) / shownHeight);
  if (!(factor < 1.0)) {
    return size;
  }
  size.segmentSize = VideoDimensions{evenSide(double(source.width) * factor),
                                     evenSide(double(source.height) * factor)};
  return size;
}

std::optional<QString> segmentScaleFilter(const StabilizationWorkingSize &size) {
  if (size.segmentSize == size.sourceSize) {
    return std::nullopt;
  }
  return QStringLiteral("scale=%1:%2").arg(size.segmentSize.width).arg(size.segmentSize.height);
}

FaceCrop faceCropInSegment(const FaceCrop &crop, const StabilizationWorkingSize &size) {
  if (size.segmentSize == size.sourceSize) {
    return crop;
  }
  // Each side was rounded to even on its own, so the two factors can differ slightly.
  const double horizontal = double(size.segmentSize.width) / double(size.sourceSize.width);
  const double vertical = double(size.segmentSize.height) / double(size.sourceSize.height);
  FaceCrop scaled = crop;
  // The size is settled first because the position's limit depends on it. The upper bound is at
  // least 2, as evenSide guarantees, so the clamp's range is valid.
  scaled.width = std::clamp<std::int64_t>(evenSide(double(crop.width) * horizontal), 2,
                                          size.segmentSize.width);
  scaled.height = std::clamp<std::int64_t>(evenSide(double(crop.height) * vertical), 2,
                                           size.segmentSize.height);
  // Rounds down, then stops where the crop would pass the edge: 1000 * 3414 / 3840 is 889.06,
  // which gives 888.
  scaled.x =
      std::min(evenFloor(double(crop.x) * horizontal), size.segmentSize.width - scaled.width);
  scaled.y =
      std::min(evenFloor(double(crop.y) * vertical), size.segmentSize.height - scaled.height);
  return scaled;
}
