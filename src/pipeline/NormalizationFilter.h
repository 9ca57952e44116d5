#pragma once

#include "pipeline/face/FaceCropAnalyzer.h"
#include "settings/RenderSettings.h"

#include <QString>

#include <cstdint>
#include <optional>

// The -vf value that turns a segment into a clip of the common shape: optional face crop, speed
// change, frame rate, fit and pad to the target size, square pixels, 4:2:0, BT.709 tags, and the
// burnt-in clip number when wanted.
QString normalizationFilter(double speedFactor, std::int64_t fps, VideoDimensions targetDimensions,
                            const std::optional<FaceCrop> &faceCrop, std::int64_t clipIndex,
                            bool burnInClipNumber);

// The tempo values of a chain of atempo filters for `speedFactor`, each within the range one
// atempo accepts, joined so that the caller writes "atempo=" in front.
QString audioTempoChain(double speedFactor);

// One drawtext filter with the clip number (at least three digits) in the lower left corner.
QString clipNumberOverlayFilter(std::int64_t clipNumber);
