#include "job/EncoderArguments.h"

#include <algorithm>

namespace {

// What each encoding choice asks of libx264, measured with bench/clip_encoding_bench.sh on
// phone-like 1080p clips with light and with strong sensor noise. A clip's middle is copied into
// the film, so the clip's encoding is the film's. The faster presets spend fewer bits at the same
// crf where the picture is clean and more where it is noisy, so each gets the crf at which its
// clips come closest to medium's size and quality on both:
// - small: medium, what every clip was made with before the choice existed;
// - balanced: ultrafast with CABAC, the deblocking filter and adaptive quantisation back on, at
//   crf + 4: a third of medium's CPU time per clip (a quarter on noisy clips), SSIM at most 0.0025
//   below medium's and 1.0 to 1.2 times the size; without adaptive quantisation the noisy clips
//   lost twice as much;
// - fast: plain ultrafast at crf + 4, a sixth less CPU time per clip than balanced and two fifths
//   less per fade, with files up to twice medium's on clean pictures and block edges on noisy
//   ones.
struct X264Encoding {
  QStringList presetArguments;
  std::int64_t crfShift = 0;
};

X264Encoding x264Encoding(EncodingPreset preset) {
  switch (preset) {
  case EncodingPreset::fast:
    return {{QStringLiteral("-preset"), QStringLiteral("ultrafast")}, 4};
  case EncodingPreset::balanced:
    return {{QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-x264-params"),
             QStringLiteral("cabac=1:deblock=1:aq-mode=1")},
            4};
  case EncodingPreset::small:
    break;
  }
  return {{QStringLiteral("-preset"), QStringLiteral("medium")}, 0};
}

// crf 0 is lossless with every preset and stays so; a shift stops at libx264's largest crf.
std::int64_t shiftedCrf(std::int64_t crf, std::int64_t shift) {
  if (crf == 0 || shift == 0) {
    return crf;
  }
  return std::min<std::int64_t>(crf + shift, 51);
}

} // namespace

QStringList videoEncoderArguments(const RenderSettings &settings) {
  switch (settings.videoEncoder) {
  case VideoEncoder::x264: {
    const X264Encoding encoding = x264Encoding(settings.encodingPreset);
    return QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264")} +
           encoding.presetArguments +
           QStringList{QStringLiteral("-crf"),
                       QString::number(shiftedCrf(settings.crf, encoding.crfShift)),
                       QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
  }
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
