#include "job/EncoderArguments.h"

QStringList videoEncoderArguments(const RenderSettings &settings) {
  switch (settings.videoEncoder) {
  case VideoEncoder::x264:
    return {QStringLiteral("-c:v"),     QStringLiteral("libx264"), QStringLiteral("-preset"),
            QStringLiteral("medium"),   QStringLiteral("-crf"),    QString::number(settings.crf),
            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
  case VideoEncoder::videoToolbox:
    // No silent software fallback, no real-time mode: the hardware encoder either does the job at
    // full quality or the step fails.
    return {QStringLiteral("-c:v"),
            QStringLiteral("h264_videotoolbox"),
            QStringLiteral("-b:v"),
            QString::number(settings.hardwareBitrateMbps) + QLatin1Char('M'),
            QStringLiteral("-profile:v"),
            QStringLiteral("high"),
            QStringLiteral("-allow_sw"),
            QStringLiteral("0"),
            QStringLiteral("-realtime"),
            QStringLiteral("0"),
            QStringLiteral("-power_efficient"),
            QStringLiteral("1"),
            QStringLiteral("-pix_fmt"),
            QStringLiteral("yuv420p")};
  }
  return {};
}

QStringList clipEncoderArguments(const RenderSettings &settings, int threads,
                                 const std::vector<std::int64_t> &keyFrames) {
  QStringList arguments = videoEncoderArguments(settings) +
                          QStringList{QStringLiteral("-threads"), QString::number(threads)};
  if (!keyFrames.empty()) {
    QStringList terms;
    for (const std::int64_t frame : keyFrames) {
      terms << QStringLiteral("eq(n,%1)").arg(frame);
    }
    arguments << QStringLiteral("-force_key_frames")
              << QStringLiteral("expr:") + terms.join(QLatin1Char('+'));
  }
  return arguments;
}

QStringList bt709FromRgbArguments() {
  // Without the filter the conversion would use its BT.601 default and the tags would lie.
  return {QStringLiteral("-vf"),
          QStringLiteral("scale=out_color_matrix=bt709:out_range=tv"),
          QStringLiteral("-color_primaries"),
          QStringLiteral("bt709"),
          QStringLiteral("-color_trc"),
          QStringLiteral("bt709"),
          QStringLiteral("-colorspace"),
          QStringLiteral("bt709"),
          QStringLiteral("-color_range"),
          QStringLiteral("tv")};
}

QStringList intermediateEncoderArguments() {
  return {QStringLiteral("-c:v"),      QStringLiteral("libx264"), QStringLiteral("-preset"),
          QStringLiteral("ultrafast"), QStringLiteral("-crf"),    QStringLiteral("14"),
          QStringLiteral("-pix_fmt"),  QStringLiteral("yuv420p")};
}
