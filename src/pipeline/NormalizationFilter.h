#pragma once

#include "face/FaceCropAnalyzer.h"
#include "settings/RenderSettings.h"
#include "sources/MediaFacts.h"

#include <QString>

#include <cstdint>
#include <optional>

// What the normalisation filter of one clip is made from.
struct NormalizationFilterInputs {
  double speedFactor = 1;
  std::int64_t fps = 30;
  // Frames of the clip (see clipFrameCount).
  std::int64_t frameCount = 90;
  VideoDimensions targetDimensions;
  // The picture the filter reads. Its transfer decides whether it is tone-mapped, its sample
  // aspect ratio whether its pixels are made square first. None: square-pixel SDR.
  std::optional<VideoStreamFacts> picture;
  std::optional<FaceCrop> faceCrop;
  // The number burnt in when `burnInClipNumber` is set.
  std::int64_t clipIndex = 0;
  bool burnInClipNumber = false;
};

// The -vf value that turns a segment into a clip of the common shape: optional face crop, speed
// change, frame rate with exactly `frameCount` frames from the segment's start (the last one held
// when the picture ends early), tone mapping of HDR pictures, square pixels, fit and pad to the
// target size, 4:2:0, BT.709 tags, and the burnt-in clip number when wanted.
QString normalizationFilter(const NormalizationFilterInputs &inputs);

// The filters that turn an HLG or PQ picture into BT.709 SDR, ending in 8-bit 4:2:0; none for
// any other transfer (BT.709, unknown), which the clip's colour tags already describe.
std::optional<QString> toneMappingFilter(const VideoStreamFacts &picture);

// The scale that makes the pixels of a picture with a sample aspect ratio other than 1:1 square
// (wider, never lower), so that fitting keeps the shapes; none for square pixels.
std::optional<QString> squarePixelFilter(const VideoStreamFacts &picture);

// The tempo values of a chain of atempo filters for `speedFactor`, each within the range one
// atempo accepts, joined so that the caller writes "atempo=" in front.
QString audioTempoChain(double speedFactor);

// One drawtext filter with the clip number (at least three digits) in the lower left corner.
QString clipNumberOverlayFilter(std::int64_t clipNumber);
