#pragma once

#include "settings/RenderSettings.h"
#include "sources/VideoFile.h"

#include <QString>

#include <cstdint>

// Filter parameters of one stabilisation strength, for vidstab and for deshake.
struct StabilizationParameters {
  int shakiness = 0;
  int accuracy = 0;
  int smoothing = 0;
  int maxShiftPixels = 0;
  double maxAngleRadians = 0;
  // Top-left corner (x = y) of the 32 x 32 block deshake searches for motion.
  int deshakeSearchCorner = 0;
};

StabilizationParameters stabilizationParameters(StabilizationStrength strength);

// "clip_0001.trf": the vidstab motion file of a clip, relative to the working folder.
QString transformFileName(int clipNumber);

// Cuts towards zero, drops to the even number below, and raises anything under 3 to 2, so that
// every size and position of the analysis region is even and at least 2.
std::int64_t evenRegionValue(double value);

// The -vf value of the vidstab analysis pass over frames of `frameSize`: the detect filter,
// preceded by a crop to the region around the background anchor when the anchor is enabled.
QString vidstabDetectFilter(const RenderSettings &settings, VideoDimensions frameSize,
                            const QString &transformFileName);

// The -vf value of the vidstab transform pass; it always corrects the whole frame.
QString vidstabTransformFilter(const RenderSettings &settings, const QString &transformFileName);

QString deshakeFilter(const RenderSettings &settings);
