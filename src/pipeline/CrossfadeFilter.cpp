/*
 * Assembles the ffmpeg filter strings for a crossfade, from the single xfade up to the complete
 * two-input graph.
 */
#include "pipeline/CrossfadeFilter.h"

#include "tools/NumberFormat.h"

// For a 1920x1080 target a 4:3 picture is scaled to 1440x1080 and padded by (1920 - 1440) / 2 =
// 240 pixels on each side.
QString crossfadeScaleChain(VideoDimensions targetDimensions) {
  const QString width = QString::number(targetDimensions.width);
  const QString height = QString::number(targetDimensions.height);
  return QStringLiteral("scale=%1:%2:force_original_aspect_ratio=decrease,pad=%1:%2:(ow-iw)/2:"
                        "(oh-ih)/2,setsar=1,format=yuv420p")
      .arg(width, height);
}

QString crossfadeOutputFormat() {
  return QStringLiteral(
      "format=yuv420p,setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709");
}

QString xfadeFilter(double transitionSeconds, double offsetSeconds) {
  return QStringLiteral("xfade=transition=fade:duration=") + ffmpegNumber(transitionSeconds) +
         QStringLiteral(":offset=") + ffmpegNumber(offsetSeconds);
}

// Both inputs pass through the same scale chain before they meet, and the colour tags are set
// after the fade, on the blended picture.
QString crossfadeFilterGraph(VideoDimensions targetDimensions, double transitionSeconds,
                             double offsetSeconds) {
  const QString scale = crossfadeScaleChain(targetDimensions);
  return QStringLiteral("[0:v]") + scale + QStringLiteral("[v0];[1:v]") + scale +
         QStringLiteral("[v1];[v0][v1]") + xfadeFilter(transitionSeconds, offsetSeconds) +
         QLatin1Char(',') + crossfadeOutputFormat() + QStringLiteral("[v]");
}
