/*
 * Makes small clips with ffmpeg's lavfi sources and measures sound and picture by running ffmpeg
 * and ffprobe as child processes. A round trip writes a clip with makeBeepVideo, turns its sound
 * into samples with decodedSound and finds the beep again with beepStarts, which needs only the
 * samples and no tool. The functions share no state: the file at the given path carries everything
 * between them. Calls that run a tool block until it ends or a time limit passes.
 */
#include "support/SoundSamples.h"

#include "support/TestMedia.h"

#include <QProcess>
#include <QStringList>

#include <cmath>
#include <cstring>

namespace SoundSamples {

namespace {

// With noprint_wrappers the output is bare "key=value" lines without section marks, which the
// callers split at the first '='.
QString probeEntries(const QString &path, const QString &streams, const QString &entries) {
  QProcess process;
  process.start(TestMedia::toolPath(QStringLiteral("ffprobe")),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 streams, QStringLiteral("-show_entries"), entries, QStringLiteral("-of"),
                 QStringLiteral("default=noprint_wrappers=1"), path});
  process.waitForFinished(60000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

QString makeBeepVideo(const QString &path, double seconds, int fps, double beepSeconds,
                      SoundFormat format) {
  // Both sources get the same duration text, so picture and sound are asked for the same length.
  const QString duration = QString::number(seconds, 'f', 3);
  QStringList arguments{
      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
      QStringLiteral("testsrc2=size=160x90:rate=%1:duration=%2").arg(fps).arg(duration)};
  // Without channels no second input is added, so the file gets no sound stream at all rather than
  // a silent one.
  if (format.channels > 0) {
    // The inner quotes keep the commas of the expression from being read as filter separators. A
    // start of 1.5 gives between(t,1.500,1.600), with a peak of 0.5, ten times the level
    // beepStarts takes as loud.
    arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
              << QStringLiteral("aevalsrc=exprs='if(between(t,%1,%2),0.5*sin(2*PI*1000*t),0)':"
                                "s=%3:d=%4")
                     .arg(beepSeconds, 0, 'f', 3)
                     .arg(beepSeconds + 0.1, 0, 'f', 3)
                     .arg(format.sampleRate)
                     .arg(duration)
              << QStringLiteral("-ac") << QString::number(format.channels) << QStringLiteral("-c:a")
              << QStringLiteral("aac");
  }
  arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
            << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt")
            << QStringLiteral("yuv420p") << path;
  TestMedia::runFFmpeg(arguments);
  return path;
}

std::vector<float> decodedSound(const QString &path) {
  QProcess process;
  process.start(TestMedia::toolPath(QStringLiteral("ffmpeg")),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                 QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-ac"),
                 QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("48000"),
                 QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")});
  process.waitForFinished(60000);
  const QByteArray bytes = process.readAllStandardOutput();
  // Integer division drops an incomplete last sample: 10 bytes give 2 samples. The copy below
  // takes the little-endian floats as they are, so it relies on a little-endian host.
  std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
  std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
  return samples;
}

std::vector<double> beepStarts(const std::vector<float> &samples, int sampleRate) {
  const float loud = 0.05f;
  // A twentieth of a second, 2400 samples at 48 kHz. A 1 kHz tone dips below the loud level for
  // only a sample or two at each zero crossing, so one beep is not counted twice.
  const std::size_t quietNeeded = std::size_t(sampleRate) / 20;
  std::vector<double> starts;
  // Starts as if enough quiet had gone before, so that a beep at the very first sample counts.
  std::size_t quiet = quietNeeded;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::fabs(samples[i]) >= loud) {
      if (quiet >= quietNeeded) {
        starts.push_back(double(i) / sampleRate);
      }
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return starts;
}

QString soundDecodeErrors(const QString &path) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(TestMedia::toolPath(QStringLiteral("ffmpeg")),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                 QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-f"),
                 QStringLiteral("null"), QStringLiteral("-")});
  process.waitForFinished(60000);
  const QString output = QString::fromUtf8(process.readAll());
  // The exit code is added so that a failing run never looks like an empty, error-free result,
  // even if ffmpeg printed nothing.
  return process.exitCode() == 0 ? output
                                 : output + QStringLiteral("(exit %1)").arg(process.exitCode());
}

SoundStream soundStream(const QString &path) {
  SoundStream stream;
  for (const QString &line : probeEntries(path, QStringLiteral("a"),
                                          QStringLiteral("stream=sample_rate,channels,duration"))
                                 .split(QLatin1Char('\n'))) {
    const QString key = line.section(QLatin1Char('='), 0, 0);
    const QString value = line.section(QLatin1Char('='), 1);
    if (key == QLatin1String("sample_rate")) {
      // Each stream has one sample_rate line, so these lines count the streams. The other values
      // are overwritten, so with two streams they are those of the last.
      ++stream.streamCount;
      stream.sampleRate = value.toInt();
    } else if (key == QLatin1String("channels")) {
      stream.channels = value.toInt();
    } else if (key == QLatin1String("duration")) {
      stream.durationSeconds = value.toDouble();
    }
  }
  return stream;
}

double pictureSeconds(const QString &path) {
  // The output is one line such as "duration=2.000000"; without a number after the '=' the result
  // is 0.
  return probeEntries(path, QStringLiteral("v:0"), QStringLiteral("stream=duration"))
      .section(QLatin1Char('='), 1)
      .trimmed()
      .toDouble();
}

} // namespace SoundSamples
