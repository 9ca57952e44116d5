#pragma once

#include "job/JobContext.h"
#include "settings/RenderSettings.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <stdexcept>

// The filter graph of one pairwise step, written out here rather than taken from the production
// builders, so that a mistake in those shows as a difference instead of being shared.
inline QString referenceCrossfadeStep(VideoDimensions target, double transitionSeconds,
                                      double offsetSeconds) {
  const QString fit = QStringLiteral("scale=%1:%2:force_original_aspect_ratio=decrease,"
                                     "pad=%1:%2:(ow-iw)/2:(oh-ih)/2,setsar=1,format=yuv420p")
                          .arg(target.width)
                          .arg(target.height);
  return QStringLiteral("[0:v]%1[v0];[1:v]%1[v1];[v0][v1]xfade=transition=fade:duration=%2:"
                        "offset=%3,format=yuv420p,setparams=color_primaries=bt709:"
                        "color_trc=bt709:colorspace=bt709[v]")
      .arg(fit, QString::number(transitionSeconds, 'f', 6), QString::number(offsetSeconds, 'f', 6));
}

// The pairwise crossfade chain: the whole film so far is faded with the next clip, once per clip,
// so its cost grows with the square of the clip count and the first clip passes the lossy encoder
// once per later clip. The reference whose timeline and pictures the piecewise join must match,
// and the baseline the benchmark measures it against.
inline void crossfadeChain(JobContext &context, const QStringList &clips,
                           const RenderSettings &settings, VideoDimensions target,
                           const QString &outputFile, const QString &ffmpeg,
                           const QString &workFolder) {
  QString current = clips.first();
  double accumulatedSeconds = settings.targetClipLength;
  for (qsizetype step = 1; step < clips.size(); ++step) {
    const bool lastStep = step == clips.size() - 1;
    const QString result =
        lastStep ? outputFile : QDir(workFolder).filePath(QStringLiteral("chain_%1.mp4").arg(step));
    const double offset = std::max(0.0, accumulatedSeconds - settings.transitionLength);
    QStringList arguments{QStringLiteral("-y"),
                          QStringLiteral("-nostdin"),
                          QStringLiteral("-i"),
                          current,
                          QStringLiteral("-i"),
                          clips.at(step),
                          QStringLiteral("-filter_complex"),
                          referenceCrossfadeStep(target, settings.transitionLength, offset),
                          QStringLiteral("-map"),
                          QStringLiteral("[v]"),
                          QStringLiteral("-an")};
    arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
              << QStringLiteral("medium") << QStringLiteral("-crf") << QString::number(settings.crf)
              << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
              << QStringLiteral("-movflags") << QStringLiteral("+faststart") << result;
    if (context.runFFmpeg(ffmpeg, arguments).exitCode != 0) {
      throw std::runtime_error("chain step failed");
    }
    if (current != clips.first()) {
      QFile::remove(current);
    }
    current = result;
    accumulatedSeconds += settings.targetClipLength - settings.transitionLength;
  }
}
