/*
 * Runs the ffmpeg and ffprobe found on PATH to make test videos and read back their properties,
 * and writes shell scripts that stand in for such tools. makeVideo only puts arguments together
 * and leaves the run and its checks to runFFmpeg, while probe starts ffprobe itself and parses its
 * text. Each run blocks the calling thread until the child has ended.
 */
#include "support/TestMedia.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace TestMedia {

QString toolPath(const QString &name) {
  return QStandardPaths::findExecutable(name);
}

// The assertions return from this function only, which is why it must return void. A caller such
// as makeVideo goes on after a failure and still returns its path.
void runFFmpeg(const QStringList &arguments) {
  QProcess process;
  // ffmpeg writes its errors to standard error; merging the channels brings them into the
  // assertion message below.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(toolPath(QStringLiteral("ffmpeg")),
                QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                            QStringLiteral("error"), QStringLiteral("-y")} +
                    arguments);
  // However long a loaded machine takes: the child ends, and the test's own timeout guards it.
  process.waitForFinished(-1);
  // Checked first because the exit code means something only after a normal exit, not after a
  // crash.
  ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
}

QString makeVideo(const QString &path, double seconds, int width, int height, int fps,
                  bool withAudio) {
  const QString duration = QString::number(seconds, 'f', 3);
  QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4")
                            .arg(width)
                            .arg(height)
                            .arg(fps)
                            .arg(duration)};
  if (withAudio) {
    arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
              << QStringLiteral("sine=frequency=440:duration=%1").arg(duration);
  }
  // With yuv420p libx264 needs an even width and height, which holds for callers' sizes such as
  // 160x120 but not for 161x120.
  arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
            << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt")
            << QStringLiteral("yuv420p");
  if (withAudio) {
    arguments << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-shortest");
  }
  // The path comes last because ffmpeg applies output options to the file named after them.
  arguments << path;
  runFFmpeg(arguments);
  return path;
}

QString writeScript(const QString &path, const QString &body) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    file.write("#!/bin/sh\n");
    file.write(body.toUtf8());
    file.write("\n");
    // Closed before the script can be run: the content is flushed by then, and Linux refuses to
    // execute a file that is still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  }
  return path;
}

// Reading depends on line order: codec_type comes before the other fields of its stream, so
// codecType tells whose width or frame rate a line holds. With several video streams the last one
// wins. Counting frames makes ffprobe decode the whole file, so long clips take time.
MediaInfo probe(const QString &path) {
  QProcess process;
  process.start(toolPath(QStringLiteral("ffprobe")),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                 QStringLiteral("-show_entries"),
                 QStringLiteral("format=duration:stream=codec_type,width,height,r_frame_rate,"
                                "nb_read_frames"),
                 QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), path});
  process.waitForFinished(-1);
  MediaInfo info;
  QString codecType;
  for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
    const QString key = line.section('=', 0, 0);
    const QString value = line.section('=', 1);
    if (key == QLatin1String("codec_type")) {
      codecType = value;
      info.hasAudio = info.hasAudio || value == QLatin1String("audio");
    } else if (codecType == QLatin1String("video") && key == QLatin1String("width")) {
      info.width = value.toInt();
    } else if (codecType == QLatin1String("video") && key == QLatin1String("height")) {
      info.height = value.toInt();
    } else if (codecType == QLatin1String("video") && key == QLatin1String("r_frame_rate")) {
      // The rate is a fraction: "30/1" gives 30 and "30000/1001" about 29.97. A zero or absent
      // denominator gives 0 instead of a division by zero.
      const double denominator = value.section('/', 1).toDouble();
      info.framesPerSecond =
          denominator > 0 ? value.section('/', 0, 0).toDouble() / denominator : 0;
    } else if (codecType == QLatin1String("video") && key == QLatin1String("nb_read_frames")) {
      info.videoFrameCount = value.toInt();
    } else if (key == QLatin1String("duration")) {
      // Needs no check of codecType, since the duration is requested for the container only, not
      // for the streams.
      info.durationSeconds = value.toDouble();
    }
  }
  return info;
}

QString astronautPhotoPath() {
  return QStringLiteral(MIRAVEL_TEST_FIXTURES_DIR "/astronaut.png");
}

} // namespace TestMedia
