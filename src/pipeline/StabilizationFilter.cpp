/*
 * Turns the stabilisation settings into the text of ffmpeg's -vf option. The strength is looked up
 * in one table that serves vidstab and deshake, and the numbers found are written into the filter
 * strings. The detect and transform filters have to be given the same file name, because the first
 * writes the motion data that the second reads.
 */
#include "pipeline/StabilizationFilter.h"

#include "job/WholeNumbers.h"
#include "tools/NumberFormat.h"

#include <QStringList>

#include <algorithm>

// Each row follows the field order of StabilizationParameters: shakiness, accuracy, smoothing,
// shift, angle, deshake corner. The angles are radians, so 0.03 is about 1.7 degrees and 0.2 about
// 11.5.
StabilizationParameters stabilizationParameters(StabilizationStrength strength) {
  switch (strength) {
  case StabilizationStrength::light:
    return {4, 10, 6, 24, 0.03, 48};
  case StabilizationStrength::medium:
    return {5, 15, 10, 48, 0.06, 64};
  case StabilizationStrength::strong:
    return {8, 15, 16, 96, 0.12, 96};
  case StabilizationStrength::veryStrong:
    return {10, 15, 28, 160, 0.2, 128};
  }
  // A value outside the enumeration gets the medium row.
  return {5, 15, 10, 48, 0.06, 64};
}

QString transformFileName(int clipNumber) {
  // Padded to four digits but never cut: 12 gives clip_0012.trf, 12345 gives clip_12345.trf.
  return QStringLiteral("clip_%1.trf").arg(clipNumber, 4, 10, QLatin1Char('0'));
}

std::int64_t evenRegionValue(double value) {
  const std::int64_t whole = truncatedToWhole(value);
  // 7.9 becomes 7, then 6. 1.5 becomes 1, then 0, and is raised to 2, as a negative value is.
  const std::int64_t even = whole - whole % 2;
  return even < 3 ? 2 : even;
}

QString vidstabDetectFilter(const RenderSettings &settings, VideoDimensions frameSize,
                            const QString &transformFileName) {
  const StabilizationParameters parameters =
      stabilizationParameters(settings.stabilizationStrength);
  const QString detect = QStringLiteral("vidstabdetect=shakiness=%1:accuracy=%2:result=%3")
                             .arg(parameters.shakiness)
                             .arg(parameters.accuracy)
                             .arg(transformFileName);
  if (!settings.stabilizationAnchorEnabled) {
    return detect;
  }
  const double width = static_cast<double>(frameSize.width);
  const double height = static_cast<double>(frameSize.height);
  const double size = settings.stabilizationAnchorSize;
  const std::int64_t regionWidth = evenRegionValue(width * size);
  const std::int64_t regionHeight = evenRegionValue(height * size);
  // Centres the region on the anchor, then pushes it back inside the frame. With a 1920 wide
  // frame, a 960 wide region and an anchor of 0.9, the centred start is 1728 - 480 = 1248, which
  // is limited to 1920 - 960 = 960.
  const auto regionOrigin = [](double anchor, double frame, std::int64_t region) {
    const double centred = anchor * frame - static_cast<double>(region) / 2.0;
    return evenRegionValue(std::max(0.0, std::min(centred, frame - static_cast<double>(region))));
  };
  const std::int64_t x = regionOrigin(settings.stabilizationAnchorX, width, regionWidth);
  const std::int64_t y = regionOrigin(settings.stabilizationAnchorY, height, regionHeight);
  return QStringLiteral("crop=%1:%2:%3:%4,").arg(regionWidth).arg(regionHeight).arg(x).arg(y) +
         detect;
}

QString vidstabTransformFilter(const RenderSettings &settings, const QString &transformFileName) {
  const StabilizationParameters parameters =
      stabilizationParameters(settings.stabilizationStrength);
  return QStringList{
      QStringLiteral("vidstabtransform=input=") + transformFileName,
      QStringLiteral("smoothing=%1").arg(parameters.smoothing),
      QStringLiteral("maxshift=%1").arg(parameters.maxShiftPixels),
      QStringLiteral("maxangle=") + ffmpegNumber(parameters.maxAngleRadians),
      QStringLiteral("optzoom=2"),
      // Bicubic costs three times as much and shows no difference once the clip is scaled.
      QStringLiteral("interpol=bilinear"),
  }
      .join(QLatin1Char(':'));
}

QString deshakeFilter(const RenderSettings &settings) {
  // QString::arg fills both %1 markers with the one corner, so strong gives x=96:y=96.
  const int corner = stabilizationParameters(settings.stabilizationStrength).deshakeSearchCorner;
  return QStringLiteral("deshake=x=%1:y=%1:w=32:h=32").arg(corner);
}
