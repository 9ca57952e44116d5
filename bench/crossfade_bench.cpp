// Joins generated 3 s clips at 1920x1080 with crossfades: the original pairwise chain, the
// piecewise join of joinWithCrossfades and, when installed, MLT's melt. The clips are encoded as
// normalisation encodes them (two encoder threads, key frames forced where fades begin and end).
// The methods run interleaved, round by round; printed are each method's median wall time, its
// ratio to the join's median, the PSNR of the first clip's untouched frames against the clip itself
// and whether those frames are bit-identical to the clip's.
//
// Usage: crossfade_bench [--counts 8,16,32] [--methods chain,join,melt] [--rounds 3]
//                        [--clips-folder DIR] [--width 1920 --height 1080]

#include "job/EncoderArguments.h"
#include "pipeline/ClipJoining.h"
#include "pipeline/CrossfadePlan.h"
#include "pipeline/ReferenceCrossfadeChain.h"
#include "support/RecordingJobContext.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

struct Options {
  QList<int> counts{8, 16, 32};
  QStringList methods{QStringLiteral("chain"), QStringLiteral("join"), QStringLiteral("melt")};
  int rounds = 3;
  QString clipsFolder = QDir::temp().filePath(QStringLiteral("miravel-crossfade-bench-clips"));
  int width = 1920;
  int height = 1080;
};

Options parseOptions(const QStringList &arguments) {
  Options options;
  for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
    const QString &name = arguments.at(i);
    const QString &value = arguments.at(i + 1);
    if (name == QLatin1String("--counts")) {
      options.counts.clear();
      for (const QString &count : value.split(QLatin1Char(','))) {
        options.counts.append(count.toInt());
      }
    } else if (name == QLatin1String("--methods")) {
      options.methods = value.split(QLatin1Char(','));
    } else if (name == QLatin1String("--rounds")) {
      options.rounds = std::max(1, value.toInt());
    } else if (name == QLatin1String("--clips-folder")) {
      options.clipsFolder = value;
    } else if (name == QLatin1String("--width")) {
      options.width = value.toInt();
    } else if (name == QLatin1String("--height")) {
      options.height = value.toInt();
    }
  }
  return options;
}

QString run(const QString &program, const QStringList &arguments) {
  QProcess process;
  // ffmpeg logs to standard error, and firstClipPsnr reads its result from that log, so both
  // channels have to end up in the one output.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  process.waitForFinished(-1);
  const QString output = QString::fromUtf8(process.readAll());
  // A crash counts as a failure just like a non-zero exit code. The message keeps the last 2000
  // characters, the end of the log.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    throw std::runtime_error(
        (program + QStringLiteral(" failed:\n") + output.right(2000)).toStdString());
  }
  return output;
}

// Shared by the clip generation and both crossfade functions, so that all get the same settings.
// At 30 fps a clip has 3.0 * 30 = 90 frames and a transition 0.5 * 30 = 15. firstClipPsnr and
// meltArguments have numbers derived from these written in and must change along with them.
RenderSettings benchSettings() {
  RenderSettings settings;
  settings.videoEncoder = VideoEncoder::x264;
  settings.crf = 20;
  settings.fps = 30;
  settings.targetClipLength = 3.0;
  settings.transitionLength = 0.5;
  settings.keepIntermediateClips = true;
  return settings;
}

// Clips shaped like normalised clips (same encoder, tags and length), each of its own colour so
// that the fades blend different pictures. Made once and kept for later runs; a clip's name holds
// a checksum of the command that makes it, so that clips made before a change to normalisation's
// encoder arguments (its forced key frames, say) are never measured as if made by it.
QStringList makeClips(const Options &options, int count, const QString &ffmpeg) {
  QDir().mkpath(options.clipsFolder);
  const RenderSettings settings = benchSettings();
  const QStringList encoding =
      clipEncoderArguments(
          settings, 2,
          fadeBoundaryFrames(settings.targetClipLength, settings.transitionLength, settings.fps)) +
      QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart")};
  const QString recipe = QString::fromLatin1(
      QCryptographicHash::hash(encoding.join(QLatin1Char(' ')).toUtf8(), QCryptographicHash::Sha1)
          .toHex()
          .left(12));
  QStringList clips;
  for (int i = 1; i <= count; ++i) {
    const QString path = QDir(options.clipsFolder)
                             .filePath(QStringLiteral("clip_%1_%2x%3_%4.mp4")
                                           .arg(recipe)
                                           .arg(options.width)
                                           .arg(options.height)
                                           .arg(i, 4, 10, QLatin1Char('0')));
    if (!QFile::exists(path)) {
      const QString source =
          QStringLiteral("testsrc2=size=%1x%2:rate=30:duration=3,hue=h=%3,"
                         "setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709")
              .arg(options.width)
              .arg(options.height)
              .arg((i * 47) % 360);
      run(ffmpeg, QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                              QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                              QStringLiteral("lavfi"), QStringLiteral("-i"), source} +
                      encoding + QStringList{path});
    }
    clips.append(path);
  }
  return clips;
}

// PSNR of the first clip's frames before the first transition, against the clip itself.
double firstClipPsnr(const QString &ffmpeg, const QString &film, const QString &firstClip) {
  // The first transition covers the last 15 of the clip's 90 frames, which leaves frames 0 to 74
  // untouched. end_frame=74 keeps frames 0 to 73, one short of that limit.
  const int untouchedFrames = 74;
  const QString graph =
      QStringLiteral("[0:v]trim=end_frame=%1[a];[1:v]trim=end_frame=%1[b];[a][b]psnr")
          .arg(untouchedFrames);
  // No -loglevel here, unlike in makeClips: psnr reports its average at the info level, and a
  // quieter ffmpeg would leave nothing to match.
  const QString output =
      run(ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-i"),
                   film, QStringLiteral("-i"), firstClip, QStringLiteral("-filter_complex"), graph,
                   QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("average:(inf|[0-9.]+)")).match(output);
  return match.hasMatch() ? match.captured(1).toDouble() : std::nan("");
}

// A melt project: every clip after the first overlaps the previous one by the transition, with a
// luma (dissolve) mix over the overlap.
QStringList meltArguments(const QStringList &clips, const QString &output) {
  const int transitionFrames = 15;
  QStringList arguments{clips.first()};
  // Three clips a, b and c become "a b -mix 15 -mixer luma c -mix 15 -mixer luma": each mix joins
  // the clip named just before it to what precedes that clip, so the first clip has none.
  for (qsizetype i = 1; i < clips.size(); ++i) {
    arguments << clips.at(i) << QStringLiteral("-mix") << QString::number(transitionFrames)
              << QStringLiteral("-mixer") << QStringLiteral("luma");
  }
  // The negative real_time keeps melt from dropping frames when encoding falls behind playback
  // speed, which would distort both the wall time and the PSNR.
  arguments << QStringLiteral("-consumer") << (QStringLiteral("avformat:") + output)
            << QStringLiteral("vcodec=libx264") << QStringLiteral("preset=medium")
            << QStringLiteral("crf=20") << QStringLiteral("an=1")
            << QStringLiteral("pix_fmt=yuv420p") << QStringLiteral("real_time=-1")
            << QStringLiteral("threads=0");
  return arguments;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[(values.size() - 1) / 2];
}

// The decoded pictures of the first `frames` frames of `file`, one checksum per frame.
QStringList frameChecksums(const QString &ffmpeg, const QString &file, int frames) {
  const QString output =
      run(ffmpeg,
          {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
           QStringLiteral("error"), QStringLiteral("-i"), file, QStringLiteral("-frames:v"),
           QString::number(frames), QStringLiteral("-map"), QStringLiteral("0:v:0"),
           QStringLiteral("-f"), QStringLiteral("framemd5"), QStringLiteral("-")});
  QStringList checksums;
  for (const QString &line : output.split(QLatin1Char('\n'))) {
    if (!line.startsWith(QLatin1Char('#')) && line.contains(QLatin1Char(','))) {
      checksums.append(line.section(QLatin1Char(','), -1).trimmed());
    }
  }
  return checksums;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication application(argc, argv);
  const Options options = parseOptions(application.arguments());
  const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
  const QString melt = QStandardPaths::findExecutable(QStringLiteral("melt"));
  const VideoDimensions target{options.width, options.height};
  // The first clip's frames before its fade out: 3 s at 30 fps less the 0.5 s fade.
  const int untouchedFrames = 75;
  std::printf("%-6s %6s %12s %10s %16s %12s   %s\n", "method", "clips", "median [s]", "/ join",
              "first clip [dB]", "identical", "rounds [s]");
  for (const int count : options.counts) {
    const QStringList clips = makeClips(options, count, ffmpeg);
    const QStringList clipChecksums = frameChecksums(ffmpeg, clips.first(), untouchedFrames);
    std::map<QString, std::vector<double>> seconds;
    std::map<QString, std::pair<double, bool>> quality;
    for (int round = 0; round < options.rounds; ++round) {
      for (const QString &method : options.methods) {
        if (method == QLatin1String("melt") && melt.isEmpty()) {
          continue;
        }
        QTemporaryDir work;
        const QString output = work.filePath(QStringLiteral("film.mp4"));
        RecordingJobContext context;
        QElapsedTimer timer;
        timer.start();
        if (method == QLatin1String("chain")) {
          crossfadeChain(context, clips, benchSettings(), target, output, ffmpeg, work.path());
        } else if (method == QLatin1String("join")) {
          joinWithCrossfades(context,
                             CrossfadeFilm{.clips = clips,
                                           .targetDimensions = target,
                                           .outputFile = output,
                                           .workingFolder = work.path(),
                                           .piecesKeptForReview = true},
                             benchSettings(), JoinTools{ffmpeg, madeFileFaultCheck(ffprobe)});
        } else if (method == QLatin1String("melt")) {
          run(melt, meltArguments(clips, output));
        }
        seconds[method].push_back(static_cast<double>(timer.elapsed()) / 1000.0);
        if (round == 0) {
          quality[method] = {firstClipPsnr(ffmpeg, output, clips.first()),
                             frameChecksums(ffmpeg, output, untouchedFrames) == clipChecksums};
        }
      }
    }
    const double joinMedian = seconds.count(QStringLiteral("join"))
                                  ? median(seconds[QStringLiteral("join")])
                                  : std::nan("");
    for (const QString &method : options.methods) {
      if (!seconds.count(method)) {
        std::printf("%-6s %6d %12s\n", qPrintable(method), count, "not installed");
        continue;
      }
      QStringList rounds;
      for (const double value : seconds[method]) {
        rounds.append(QString::number(value, 'f', 1));
      }
      const double methodMedian = median(seconds[method]);
      std::printf("%-6s %6d %12.1f %10.2f %16.2f %12s   %s\n", qPrintable(method), count,
                  methodMedian, methodMedian / joinMedian, quality[method].first,
                  quality[method].second ? "yes" : "no", qPrintable(rounds.join(QLatin1Char(' '))));
      std::fflush(stdout);
    }
  }
  return 0;
}
