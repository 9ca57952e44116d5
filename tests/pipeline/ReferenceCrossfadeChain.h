#pragma once

#include "job/EncoderArguments.h"
#include "job/JobContext.h"
#include "pipeline/CrossfadeFilter.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <stdexcept>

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
                          crossfadeFilterGraph(target, settings.transitionLength, offset),
                          QStringLiteral("-map"),
                          QStringLiteral("[v]"),
                          QStringLiteral("-an")};
    arguments << videoEncoderArguments(settings) << QStringLiteral("-movflags")
              << QStringLiteral("+faststart") << result;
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
