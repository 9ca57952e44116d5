#include "pipeline/ClipSound.h"

#include "pipeline/NormalizationFilter.h"
#include "tools/NumberFormat.h"

#include <cmath>

double clipPictureSeconds(double clipSeconds, std::int64_t fps) {
  if (fps <= 0) {
    return clipSeconds;
  }
  const double frames = std::ceil(clipSeconds * static_cast<double>(fps));
  return frames / static_cast<double>(fps);
}

ClipSoundPart clipSoundPart(const ClipSoundSource &source, bool removeAudio) {
  ClipSoundPart part;
  if (removeAudio) {
    part.options = QStringList{QStringLiteral("-an")};
    return part;
  }
  const QStringList encoding{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                             QStringLiteral("192k")};
  if (source.hasSound == false) {
    part.inputs = QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("anullsrc=r=48000:cl=stereo")};
    part.options = QStringList{QStringLiteral("-map"), QStringLiteral("0:v:0"),
                               QStringLiteral("-map"), QStringLiteral("1:a:0")} +
                   encoding;
    return part;
  }
  QString soundStream = QStringLiteral("0:a:0");
  if (!source.pictureFromSource) {
    part.inputs = QStringList{QStringLiteral("-ss"), ffmpegNumber(source.segmentStart),
                              QStringLiteral("-t"),  ffmpegNumber(source.segmentLength),
                              QStringLiteral("-i"),  source.sourcePath};
    soundStream = QStringLiteral("1:a:0");
  }
  if (!source.hasSound) {
    soundStream += QLatin1Char('?');
  }
  part.options = QStringList{QStringLiteral("-map"),
                             QStringLiteral("0:v:0"),
                             QStringLiteral("-map"),
                             soundStream,
                             QStringLiteral("-af"),
                             QStringLiteral("atempo=") + audioTempoChain(source.speedFactor) +
                                 QStringLiteral(",aresample=48000,aformat=sample_rates=48000:"
                                                "channel_layouts=stereo,apad")} +
                 encoding;
  return part;
}
