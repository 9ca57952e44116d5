#pragma once

#include "face/FaceCropAnalyzer.h"
#include "settings/RenderSettings.h"
#include "sources/VideoFile.h"

#include <QString>

#include <optional>

// The picture the stabilisation passes work on. A source with more pixels than its clip keeps is
// scaled down while its segment is cut, so that both vidstab passes and deshake handle no more
// pixels than the clip shows: at 4K they would otherwise cost many times the whole plain render.
struct StabilizationWorkingSize {
  // The source's frames as they are decoded (display orientation, stored pixels).
  VideoDimensions sourceSize;
  // The segment's frames; equal to `sourceSize` when the source is not larger than needed.
  VideoDimensions segmentSize;
  friend bool operator==(const StabilizationWorkingSize &,
                         const StabilizationWorkingSize &) = default;
};

// The working size of `video`'s segment for a clip of `targetDimensions`. What has to fit the
// target is the part of the picture the clip shows (the face crop, or else the whole frame), with
// its pixels made square; the whole frame is scaled by that factor, never enlarged. A video
// without probe facts keeps its recorded size.
StabilizationWorkingSize stabilizationWorkingSize(const VideoFile &video,
                                                  const std::optional<FaceCrop> &faceCrop,
                                                  VideoDimensions targetDimensions);

// The -vf value the segment cut scales with; none when the segment keeps the source's size.
std::optional<QString> segmentScaleFilter(const StabilizationWorkingSize &size);

// `crop`, measured in source pixels, in the pixels of the segment: even, at least 2, inside it.
FaceCrop faceCropInSegment(const FaceCrop &crop, const StabilizationWorkingSize &size);
