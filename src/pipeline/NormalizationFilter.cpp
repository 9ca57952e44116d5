#include "pipeline/NormalizationFilter.h"

#include "tools/NumberFormat.h"

#include <QStringList>

#include <cmath>

QString normalizationFilter(double speedFactor, std::int64_t fps, VideoDimensions targetDimensions,
                            const std::optional<FaceCrop> &faceCrop, std::int64_t clipIndex,
                            bool burnInClipNumber) {
  const std::int64_t width = targetDimensions.width;
  const std::int64_t height = targetDimensions.height;
  QStringList filters;
  if (faceCrop) {
    filters << QStringLiteral("crop=%1:%2:%3:%4")
                   .arg(faceCrop->width)
                   .arg(faceCrop->height)
                   .arg(faceCrop->x)
                   .arg(faceCrop->y);
  }
  filters
      << QStringLiteral("setpts=PTS/") + ffmpegNumber(speedFactor)
      << QStringLiteral("fps=%1").arg(fps)
      << QStringLiteral("scale=%1:%2:force_original_aspect_ratio=decrease").arg(width).arg(height)
      << QStringLiteral("pad=%1:%2:(ow-iw)/2:(oh-ih)/2").arg(width).arg(height)
      << QStringLiteral("setsar=1") << QStringLiteral("format=yuv420p")
      << QStringLiteral("colorspace=all=bt709:iall=bt709:fast=1")
      << QStringLiteral("setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709");
  if (burnInClipNumber) {
    filters << clipNumberOverlayFilter(clipIndex);
  }
  return filters.join(QLatin1Char(','));
}

QString audioTempoChain(double speedFactor) {
  QStringList tempos;
  double remaining = speedFactor;
  // Neither an infinite factor nor one of zero or below would ever reach the accepted range; they
  // are passed on as they are, and ffmpeg rejects them with an error instead of this loop hanging.
  while (remaining > 2.0 && std::isfinite(remaining)) {
    tempos << QStringLiteral("2.0");
    remaining /= 2.0;
  }
  while (remaining < 0.5 && remaining > 0.0) {
    tempos << QStringLiteral("0.5");
    remaining *= 2.0;
  }
  tempos << ffmpegNumber(remaining);
  return tempos.join(QStringLiteral(",atempo="));
}

QString clipNumberOverlayFilter(std::int64_t clipNumber) {
  return QStringList{
      QStringLiteral("drawtext=text='%1'").arg(clipNumber, 3, 10, QLatin1Char('0')),
      QStringLiteral("x=36"),
      QStringLiteral("y=h-th-32"),
      QStringLiteral("fontsize=54"),
      QStringLiteral("fontcolor=white"),
      QStringLiteral("box=1"),
      QStringLiteral("boxcolor=black@0.55"),
      QStringLiteral("boxborderw=16"),
  }
      .join(QLatin1Char(':'));
}
