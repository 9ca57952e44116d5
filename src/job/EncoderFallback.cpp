#include "job/EncoderFallback.h"

#include "tools/VideoProcessingError.h"

#include <QRegularExpression>

namespace {

const QString hardwareEncoderName = QStringLiteral("h264_videotoolbox");

} // namespace

bool encoderListed(const QString &encoderListOutput, const QString &encoderName) {
  // Lines read " V....D name   description"; only the name column counts, so that an encoder
  // merely mentioned in another one's description is not taken for present.
  static const QRegularExpression whitespace(QStringLiteral("\\s+"));
  for (const QString &line : encoderListOutput.split(QLatin1Char('\n'))) {
    const QStringList columns = line.trimmed().split(whitespace, Qt::SkipEmptyParts);
    if (columns.size() >= 2 && columns.at(1) == encoderName) {
      return true;
    }
  }
  return false;
}

bool listsHardwareEncoder(const QString &encoderListOutput) {
  return encoderListed(encoderListOutput, hardwareEncoderName);
}

void applyEncoderFallback(JobContext &context, RenderSettings &settings, const QString &ffmpeg) {
  if (settings.videoEncoder != VideoEncoder::videoToolbox) {
    return;
  }
  // The listing is long and of no use in the log, so it bypasses it.
  const ProcessResult result =
      context.service().run(ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")},
                            std::nullopt, {}, context.cancellation());
  if (result.exitCode != 0) {
    // A listing ended by the cancel did not fail.
    context.checkCancellation();
    throw VideoProcessingError::ffmpegFailed(QStringLiteral("Encoderprüfung"), result.output);
  }
  if (listsHardwareEncoder(result.output)) {
    return;
  }
  context.appendLog(QStringLiteral("Hinweis: Der Hardware-Encoder h264_videotoolbox ist in diesem "
                                   "ffmpeg nicht verfügbar. Miravel nutzt libx264."));
  settings.videoEncoder = VideoEncoder::x264;
}
