#include "pipeline/ClipSound.h"

#include "pipeline/FilmSound.h"
#include "pipeline/NormalizationFilter.h"
#include "tools/NumberFormat.h"

namespace {

// The sound put on the film's time grid: its first sample at the segment's start (silence before
// a sound that begins later, nothing of one that begins earlier), in the film's format, filled
// with silence and cut to exactly the clip's length.
QString exactLengthChain(std::int64_t lengthSamples) {
  return QStringLiteral("aresample=%1:async=1:first_pts=0,aformat=sample_rates=%1:"
                        "channel_layouts=stereo,apad=whole_len=%2,atrim=end_sample=%2")
      .arg(filmSoundRate)
      .arg(lengthSamples);
}

} // namespace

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
                               QStringLiteral("-map"), QStringLiteral("1:a:0"),
                               QStringLiteral("-af"),  exactLengthChain(source.lengthSamples)} +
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
  // The timestamps are sped up like the picture's, so that a sound that begins late in the
  // segment begins as late in the clip as the picture beside it.
  part.options = QStringList{QStringLiteral("-map"),
                             QStringLiteral("0:v:0"),
                             QStringLiteral("-map"),
                             soundStream,
                             QStringLiteral("-af"),
                             QStringLiteral("asetpts=PTS/") + ffmpegNumber(source.speedFactor) +
                                 QStringLiteral(",atempo=") + audioTempoChain(source.speedFactor) +
                                 QLatin1Char(',') + exactLengthChain(source.lengthSamples)} +
                 encoding;
  return part;
}
