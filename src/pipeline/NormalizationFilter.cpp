#include "pipeline/NormalizationFilter.h"

#include "tools/NumberFormat.h"

#include <QStringList>

#include <cmath>

namespace {

// The names zscale knows for a picture's primaries and matrix; a picture that names none of them
// is taken as what HDR video almost always is, BT.2020.
QString zscalePrimaries(const QString &primaries) {
  static const QStringList known{QStringLiteral("bt2020"), QStringLiteral("bt709"),
                                 QStringLiteral("smpte431"), QStringLiteral("smpte432")};
  return known.contains(primaries) ? primaries : QStringLiteral("bt2020");
}

QString zscaleMatrix(const QString &matrix) {
  static const QStringList known{QStringLiteral("bt2020nc"), QStringLiteral("bt2020c"),
                                 QStringLiteral("bt709")};
  return known.contains(matrix) ? matrix : QStringLiteral("bt2020nc");
}

// HDR video's SDR white, in cd/m2.
constexpr int sdrWhiteCandelas = 203;

} // namespace

std::optional<QString> toneMappingFilter(const VideoStreamFacts &picture) {
  if (picture.colorTransfer != QLatin1String("arib-std-b67") &&
      picture.colorTransfer != QLatin1String("smpte2084")) {
    return std::nullopt;
  }
  // Linear light with SDR white at 1.0. Mobius passes everything below its knee unchanged and
  // squeezes the light up to the peak into what is left above the knee: with the knee just below
  // SDR white, white walls and paper come out white as in SDR clips and faces and greys keep their
  // look, while the highlights above SDR white are rolled off instead of clipped. The peak is the
  // brightest light the transfer carries (HLG's 1000 cd/m2 display, PQ's 10000 cd/m2); left to
  // itself, tonemap would read it in units of 100 cd/m2 and miss it. The mapping works in BT.709
  // primaries, so that the values it limits are the ones that get shown.
  const double peakCandelas =
      picture.colorTransfer == QLatin1String("arib-std-b67") ? 1000.0 : 10000.0;
  return QStringList{
      QStringLiteral("zscale=tin=%1:pin=%2:min=%3:t=linear:npl=%4")
          .arg(picture.colorTransfer, zscalePrimaries(picture.colorPrimaries),
               zscaleMatrix(picture.colorSpace))
          .arg(sdrWhiteCandelas),
      QStringLiteral("format=gbrpf32le"),
      QStringLiteral("zscale=p=bt709"),
      QStringLiteral("tonemap=tonemap=mobius:param=0.95:peak=") +
          ffmpegNumber(peakCandelas / sdrWhiteCandelas) + QStringLiteral(":desat=0"),
      QStringLiteral("zscale=t=bt709:m=bt709:r=tv"),
      QStringLiteral("format=yuv420p"),
  }
      .join(QLatin1Char(','));
}

std::optional<QString> squarePixelFilter(const VideoStreamFacts &picture) {
  if (picture.sampleAspectNumerator == picture.sampleAspectDenominator) {
    return std::nullopt;
  }
  // "sar" is the ratio of the frames as they arrive, after a rotation of the picture.
  return QStringLiteral("scale=trunc(iw*sar/2)*2:ih,setsar=1");
}

QString normalizationFilter(const NormalizationFilterInputs &inputs) {
  const std::int64_t width = inputs.targetDimensions.width;
  const std::int64_t height = inputs.targetDimensions.height;
  QStringList filters;
  if (inputs.faceCrop) {
    filters << QStringLiteral("crop=%1:%2:%3:%4")
                   .arg(inputs.faceCrop->width)
                   .arg(inputs.faceCrop->height)
                   .arg(inputs.faceCrop->x)
                   .arg(inputs.faceCrop->y);
  }
  // The frame-rate filter counts from the segment's start, so that a picture that begins late
  // holds its first frame until then, and stops with the last frame that begins in the picture;
  // the rest is that frame held, which also fills the frame the rounding of a source rate that
  // is not the film's leaves out at the end. So every clip has exactly its frames, whatever the
  // source's rate, length or start.
  filters << QStringLiteral("setpts=PTS/") + ffmpegNumber(inputs.speedFactor)
          << QStringLiteral("fps=%1:start_time=0").arg(inputs.fps)
          << QStringLiteral("tpad=stop_mode=clone:stop=%1").arg(inputs.frameCount)
          << QStringLiteral("trim=end_frame=%1").arg(inputs.frameCount);
  // After the frame rate, so that only the frames kept are converted.
  if (inputs.picture) {
    if (const std::optional<QString> toneMapping = toneMappingFilter(*inputs.picture)) {
      filters << *toneMapping;
    }
    if (const std::optional<QString> squarePixels = squarePixelFilter(*inputs.picture)) {
      filters << *squarePixels;
    }
  }
  filters
      << QStringLiteral("scale=%1:%2:force_original_aspect_ratio=decrease").arg(width).arg(height)
      << QStringLiteral("pad=%1:%2:(ow-iw)/2:(oh-ih)/2").arg(width).arg(height)
      << QStringLiteral("setsar=1") << QStringLiteral("format=yuv420p")
      << QStringLiteral("colorspace=all=bt709:iall=bt709:fast=1")
      << QStringLiteral("setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709");
  if (inputs.burnInClipNumber) {
    filters << clipNumberOverlayFilter(inputs.clipIndex);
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
