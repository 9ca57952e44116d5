#pragma once

#include "pipeline/ClipJoining.h"
#include "support/TestMedia.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

// Shows texts readably in failure messages instead of as raw bytes.
inline void PrintTo(const QString &text, std::ostream *stream) {
  *stream << '"' << text.toStdString() << '"';
}

// Helpers of the joining tests and benchmarks; header-only, since every test is one source file.
namespace JoinTestSupport {

// What ffprobe reports about a finished video.
struct VideoFacts {
  double durationSeconds = 0;
  qint64 videoFrames = 0;
  int width = 0;
  int height = 0;
  bool hasAudio = false;
};

inline QByteArray runTool(const QString &tool, const QStringList &arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(TestMedia::toolPath(tool), arguments);
  process.waitForFinished(300000);
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  return process.readAllStandardOutput();
}

// Probes `path` with the real ffprobe, counting the video frames by decoding.
inline VideoFacts probe(const QString &path) {
  const QJsonObject root =
      QJsonDocument::fromJson(
          runTool(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                   QStringLiteral("-show_entries"),
                   QStringLiteral("format=duration:stream=codec_type,width,height,nb_read_frames"),
                   QStringLiteral("-of"), QStringLiteral("json"), path}))
          .object();
  VideoFacts facts;
  facts.durationSeconds = root.value(QStringLiteral("format"))
                              .toObject()
                              .value(QStringLiteral("duration"))
                              .toString()
                              .toDouble();
  for (const QJsonValue &value : root.value(QStringLiteral("streams")).toArray()) {
    const QJsonObject stream = value.toObject();
    const QString type = stream.value(QStringLiteral("codec_type")).toString();
    if (type == QLatin1String("audio")) {
      facts.hasAudio = true;
    } else if (type == QLatin1String("video")) {
      facts.width = stream.value(QStringLiteral("width")).toInt();
      facts.height = stream.value(QStringLiteral("height")).toInt();
      facts.videoFrames = stream.value(QStringLiteral("nb_read_frames")).toString().toLongLong();
    }
  }
  return facts;
}

// The MD5 of every decoded picture of `video`, from frame `from` on, `count` of them.
inline QStringList frameHashes(const QString &video, int from, int count) {
  const QString output = QString::fromUtf8(
      runTool(QStringLiteral("ffmpeg"),
              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), video,
               QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-f"),
               QStringLiteral("framemd5"), QStringLiteral("-")}));
  QStringList hashes;
  for (const QString &line : output.split(QLatin1Char('\n'))) {
    if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) {
      hashes.append(line.section(QLatin1Char(','), -1).trimmed());
    }
  }
  return hashes.mid(from, count);
}

// PSNR (dB, "average" over the planes) of frame `videoFrame` of `video` against frame
// `referenceFrame` of `reference`; 100 for identical pictures.
inline double psnrOfFrame(const QString &video, int videoFrame, const QString &reference,
                          int referenceFrame) {
  const auto select = [](int frame) {
    return QStringLiteral("select=eq(n\\,%1),setpts=PTS-STARTPTS").arg(frame);
  };
  const QString graph = QStringLiteral("[0:v]%1[a];[1:v]%2[b];[a][b]psnr")
                            .arg(select(videoFrame), select(referenceFrame));
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(TestMedia::toolPath(QStringLiteral("ffmpeg")),
                {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-i"),
                 video, QStringLiteral("-i"), reference, QStringLiteral("-filter_complex"), graph,
                 QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                 QStringLiteral("null"), QStringLiteral("-")});
  process.waitForFinished(300000);
  const QString output = QString::fromUtf8(process.readAll());
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("average:(inf|[0-9.]+)")).match(output);
  EXPECT_TRUE(match.hasMatch()) << output.toStdString();
  return match.captured(1) == QLatin1String("inf") ? 100.0 : match.captured(1).toDouble();
}

// A fake ffmpeg: appends its arguments (one call per line) to `callLog`, creates an empty file at
// its last argument and succeeds; a call whose arguments contain `failWhenContaining` prints an
// error and fails instead, one that contains `hangWhenContaining` writes "fake hangs" and waits
// half a minute.
inline QString writeFakeFFmpeg(const QString &folder, const QString &callLog,
                               const QString &failWhenContaining = QString(),
                               const QString &hangWhenContaining = QString()) {
  const QString never = QStringLiteral("@no-call-matches-this@");
  return TestMedia::writeScript(
      folder + QStringLiteral("/fake-ffmpeg"),
      QStringLiteral("echo \"$@\" >> '%1'\n"
                     "for last; do :; done\n"
                     "case \"$*\" in *'%2'*) echo 'Error: fake failure' >&2; exit 1;; esac\n"
                     ": > \"$last\"\n"
                     "case \"$*\" in *'%3'*) echo 'fake hangs'; exec sleep 30;; esac")
          .arg(callLog, failWhenContaining.isEmpty() ? never : failWhenContaining,
               hangWhenContaining.isEmpty() ? never : hangWhenContaining));
}

// The crossfade join's tools around `ffmpeg` (the real one or a wrapper around it), with the real
// check of every piece.
inline JoinTools checkingEveryPiece(const QString &ffmpeg) {
  return {ffmpeg, madeFileFaultCheck(TestMedia::toolPath(QStringLiteral("ffprobe")))};
}

// The same around a stand-in whose pieces are placeholders: every piece is taken as made.
inline JoinTools trustingEveryPiece(const QString &fakeFFmpeg) {
  return {fakeFFmpeg, [](JobContext &, const QString &, const MadeFilePlan &) {
            return std::optional<QString>();
          }};
}

// The lines of a text file, none when it is missing.
inline QStringList fileLines(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace JoinTestSupport
